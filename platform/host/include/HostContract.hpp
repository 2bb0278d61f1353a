#pragma once
// What the host allows of an add-on's threads, checked by the host itself (never part of the
// add-on's view of the host): the host's own calls run on its UI thread only, and never while
// another thread reads the model. The real host is not thread-safe beyond that and could crash
// or corrupt its data on a breach, so a breach aborts with the call's name; a test that breaks
// the rule on purpose records the breaches instead.
#include <string>
#include <thread>
#include <vector>

namespace host_contract {

// The thread on which the host calls the add-on; none: calls are taken from any thread.
void SetUiThread(std::thread::id thread);
void ClearUiThread();

// Called by every host call that the host keeps on its UI thread.
void CheckUiCall(const char* call);

// Breaches are recorded, not fatal, while a recorder lives.
class BreachRecorder {
public:
    BreachRecorder();
    ~BreachRecorder();
    BreachRecorder(const BreachRecorder&) = delete;
    BreachRecorder& operator=(const BreachRecorder&) = delete;
    // The messages of the breaches so far, in order.
    std::vector<std::string> Breaches() const;
};

} // namespace host_contract
