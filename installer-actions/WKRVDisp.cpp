// The format custom action. Installer errors are told and otherwise
// ignored: a failed property read or write must never stop an installation.
#include "installer-actions/TessilSession.h"

#include <cctype>
#include <cstdint>
#include <string>

namespace tessil {
namespace {

// The installer's property values are read into a buffer of this size; the
// size is reset before every read, as the installer changes it.
constexpr unsigned kPropertyBuffer = 200;

class Session {
public:
    explicit Session(TessilSession* session) : session_(session) {}

    // The property's value as far as it fits; the read's result is told
    // before the value is used.
    std::string get(const char* name)
    {
        char buffer[kPropertyBuffer] = {};
        unsigned size = kPropertyBuffer;
        unsigned result = kTessilInvalidHandle;
        if (session_->getProperty)
            result = session_->getProperty(session_->context, name, buffer, &size);
        buffer[kPropertyBuffer - 1] = '\0';
        reportGetPropertyError(result, tag(name));
        if (result != kTessilSuccess && result != kTessilMoreData)
            return {};
        return std::string(buffer);
    }

    void set(const char* name, const std::string& value)
    {
        unsigned result = kTessilInvalidHandle;
        if (session_->setProperty)
            result = session_->setProperty(session_->context, name, value.c_str());
        reportSetPropertyError(result, tag(name));
    }

    void show(const std::string& text)
    {
        if (session_->showMessage)
            session_->showMessage(session_->context, text.c_str());
    }

    void reportGetPropertyError(unsigned result, const std::string& callerTag)
    {
        switch (result) {
        case kTessilInvalidHandle: show(callerTag + "::MsiGetProperty - Invalid_handle"); break;
        case kTessilInvalidParameter: show(callerTag + "::MsiGetProperty - Invalid_parameter"); break;
        case kTessilMoreData: show(callerTag + "::MsiGetProperty - More_data"); break;
        default: break;
        }
    }

    void reportSetPropertyError(unsigned result, const std::string& callerTag)
    {
        switch (result) {
        case kTessilInvalidHandle: show(callerTag + "::MsiSetProperty - Invalid_handle"); break;
        case kTessilInvalidParameter: show(callerTag + "::MsiSetProperty - Invalid_parameter"); break;
        case kTessilFunctionFailed: show(callerTag + "::MsiSetProperty - Function_failed"); break;
        default: break;
        }
    }

private:
    static std::string tag(const char* name) { return std::string("WKRVDisp(") + name + ")"; }

    TessilSession* session_;
};

// The decimal value of a property's leading digits (an optional sign first),
// 0 when there are none. Values beyond 32 bits are held at the limit rather
// than wrapping.
std::int64_t decimalValue(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    constexpr std::int64_t kLimit = 2147483647;
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit) {
            value = kLimit;
            break;
        }
    }
    return negative ? -value : value;
}

} // namespace
} // namespace tessil

extern "C" __attribute__((visibility("default"))) unsigned WKRVDisp(TessilSession* session)
{
    using namespace tessil;
    if (!session)
        return 0;
    Session installer(session);

    const std::int64_t previous = decimalValue(installer.get("SPECFORMAT"));
    const std::string krv = installer.get("SPECFMTKRV");
    const std::string word = installer.get("SPECFMTWORD");
    const std::string wordPerfect = installer.get("SPECFMTWP");
    const std::string choices = " (" + krv + "," + word + "," + wordPerfect + ")";

    // The bit of value 8 belongs to the package, not to the three choices, so
    // it carries over; the rest of the old value is replaced by their sum.
    const std::int64_t combined =
        (previous & 8) + decimalValue(krv) + decimalValue(word) + decimalValue(wordPerfect);
    installer.set("SPECFORMAT", std::to_string(combined));

    const std::string level = installer.get("INSTALLLEVEL");
    const std::string format = installer.get("SPECFORMAT");
    installer.show("INSTALLLEVEL=" + level + " SPECFORMAT=" + format + choices);
    return 0;
}
