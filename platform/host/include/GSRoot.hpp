#pragma once
// The host's base library: result codes, UTF-16 strings, GUIDs and arrays.
#include <bit>
#include <compare>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using GSErrCode = int32_t;
using Int32 = int32_t;
using UInt32 = uint32_t;
using Int16 = int16_t;
using UIndex = uint32_t;
using USize = uint32_t;

constexpr GSErrCode NoError = 0;
constexpr GSErrCode HostErrGeneral = static_cast<GSErrCode>(0x81060001);
constexpr GSErrCode HostErrCancelled = static_cast<GSErrCode>(0x81060003);
constexpr GSErrCode HostErrNoFunction = static_cast<GSErrCode>(0x81060387);
// The attribute asked for was deleted.
constexpr GSErrCode HostErrDeleted = static_cast<GSErrCode>(0x81060112);

namespace GS {

// Character codes of 8-bit text. The default code and code 99 are both UTF-8 here.
enum GSCharCode : int32_t { CC_Default = 0, CC_UTF8 = 99 };

constexpr USize MaxUSize = 0xFFFFFFFF;

class UniString {
public:
    UniString() = default;
    UniString(const char16_t* text);
    UniString(std::u16string text) : text_(std::move(text)) {}
    UniString(const char* text, GSCharCode charCode = CC_Default);

    // The UTF-16 units from `from`, at most `length` of them, zero-terminated.
    const char16_t* ToUStr(UIndex from = 0, USize length = MaxUSize) const;
    // The 8-bit form in the given character code; errorMode 0 replaces what cannot be
    // converted.
    std::string ToCStr(UIndex from = 0, USize length = MaxUSize, GSCharCode charCode = CC_Default,
                       int32_t errorMode = 0) const;

    USize GetLength() const { return static_cast<USize>(text_.size()); }
    bool IsEmpty() const { return text_.empty(); }
    const std::u16string& Text() const { return text_; }

    UniString& Append(const UniString& other);
    UniString& operator+=(const UniString& other) { return Append(other); }
    friend UniString operator+(UniString a, const UniString& b) { return a.Append(b); }
    bool operator==(const UniString& other) const = default;
    auto operator<=>(const UniString& other) const = default;

private:
    std::u16string text_;
    mutable std::u16string view_; // backs ToUStr's pointer
};

// The two upper-case hex digits of every byte value, for writing GUID texts.
template <class Char> struct HexPairs {
    constexpr HexPairs() {
        constexpr char kHex[] = "0123456789ABCDEF";
        for (int b = 0; b < 256; ++b) {
            digits[b][0] = static_cast<Char>(kHex[b >> 4]);
            digits[b][1] = static_cast<Char>(kHex[b & 0xF]);
        }
    }
    Char digits[256][2] = {};
};

class Guid {
public:
    Guid() = default;
    // Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"; an unreadable text gives the null GUID.
    explicit Guid(std::string_view text);
    static Guid Generate();

    UniString ToUniString() const;
    std::string ToString() const;
    // Writes the text form (36 characters, no terminator) at `out` and answers its end. Not the
    // host's: the stand-ins log every element record read this way, without making a string.
    template <class Char> Char* WriteText(Char* out) const {
        static constexpr HexPairs<Char> kPairs{};
        // Where each byte's two digits go; dashes after the 4th, 6th, 8th and 10th byte.
        static constexpr int kAt[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
        uint8_t copy[16]; // read once: stores through `out` could alias the GUID
        std::memcpy(copy, bytes, sizeof copy);
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i)
            std::memcpy(out + kAt[i], kPairs.digits[copy[i]], 2 * sizeof(Char));
        out[8] = out[13] = out[18] = out[23] = static_cast<Char>('-');
        return out + 36;
    }
    bool IsNull() const;
    bool operator==(const Guid& other) const { return std::memcmp(bytes, other.bytes, sizeof bytes) == 0; }
    // The byte order of the defaulted comparison, a word at a time instead of byte by byte.
    std::strong_ordering operator<=>(const Guid& other) const {
        const auto a = Words(), b = other.Words();
        return a.first != b.first ? a.first <=> b.first : a.second <=> b.second;
    }

    uint8_t bytes[16] = {};

private:
    // The bytes as two numbers that compare as the bytes do.
    std::pair<uint64_t, uint64_t> Words() const {
        uint64_t high, low;
        std::memcpy(&high, bytes, 8);
        std::memcpy(&low, bytes + 8, 8);
        if constexpr (std::endian::native == std::endian::little)
            return {__builtin_bswap64(high), __builtin_bswap64(low)};
        return {high, low};
    }
};

// The host's growable array: a vector with the host's member names.
template <class T> class Array : public std::vector<T> {
public:
    using std::vector<T>::vector;
    USize GetSize() const { return static_cast<USize>(this->size()); }
    bool IsEmpty() const { return this->empty(); }
    void Push(const T& item) { this->push_back(item); }
    void Clear() { this->clear(); }
};

// Something that listens to an event source; the source tells it when it goes away.
class EventObserver {
public:
    virtual ~EventObserver() = default;
    virtual void SourceDestroyed() {}
};

// A 32-bit hash of a host value.
struct HashValue {
    UInt32 value = 0;
};

// Lets long host work ask whether it should stop.
class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    virtual bool BreakingRequested() const { return false; }
};

// A process control that never asks to stop.
class NonInterruptibleProcessControl : public ProcessControl {
public:
    explicit NonInterruptibleProcessControl(bool enabled = true) : enabled_(enabled) {}
    bool IsEnabled() const { return enabled_; }

private:
    bool enabled_;
};

// The error the host's libraries raise.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message, GSErrCode code = HostErrGeneral)
        : std::runtime_error(message), code_(code) {}
    GSErrCode GetErrorCode() const { return code_; }

private:
    GSErrCode code_;
};

// The root of the host's own exception family: a message, the source place that raised it,
// an optional cause and an error code. Exceptions the host copies for its handling are
// cloned on the heap.
class GSException : public std::exception {
public:
    GSException(const char* message = nullptr, const char* file = nullptr, UInt32 line = 0,
                const GSException* cause = nullptr, GSErrCode code = NoError)
        : message_(message ? message : ""), file_(file ? file : ""), line_(line), hasCause_(cause != nullptr),
          code_(code) {}
    ~GSException() override = default;
    virtual const char* GetName() const { return "GSException"; }
    virtual GSException* Clone() const { return new GSException(*this); }
    virtual std::string Print() const { return std::string(GetName()) + ": " + message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    GSErrCode GetErrorCode() const { return code_; }
    const std::string& GetFile() const { return file_; }
    UInt32 GetLine() const { return line_; }
    bool HasCause() const { return hasCause_; }

private:
    std::string message_;
    std::string file_;
    UInt32 line_ = 0;
    bool hasCause_ = false;
    GSErrCode code_ = NoError;
};

// The base of the exceptions the host's root library defines.
class RootException : public virtual GSException {
public:
    RootException(const char* message = nullptr, const char* file = nullptr, UInt32 line = 0,
                  GSErrCode code = NoError)
        : GSException(message, file, line, nullptr, code) {}
    const char* GetName() const override { return "RootException"; }
    GSException* Clone() const override { return new RootException(*this); }
};

} // namespace GS

// The host's debug output (the debugger's output window); journaled here.
void DBPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
