#pragma once
// The user's cancel of a sync pass, thrown from the material pass and caught by the pass
// driver, which answers the host's cancel code.
#include "GSRoot.hpp"

namespace KVN {

class Cancel : public GS::RootException {
public:
    static constexpr GSErrCode kErrorCode = -7003;

    Cancel(const char* message = nullptr, const char* sourceFile = nullptr, UInt32 line = 0,
           GSErrCode errorCode = kErrorCode)
        : GS::GSException(message, sourceFile, line, nullptr, errorCode), GS::RootException(nullptr, nullptr,
                                                                                            0, kErrorCode) {}
    Cancel(const Cancel&) = default;

    const char* GetName() const override { return "Cancel"; }
    GS::GSException* Clone() const override { return new Cancel(*this); }
};

} // namespace KVN
