// Detection over the Linux proxy variables, read by the program's own environment source. Some
// values are made proxy URLs with a user name and password that the log must never show.
//
// Input (FuzzedDataProvider): per variable a form from the back, then its pieces as texts from
// the front, each ended by a backslash and one more byte.
#include "CapturedLog.h"
#include "Property.h"
#include "ScratchFolder.h"

#include "platform/ProxySettings.h"
#include "proxy/ProxySettingsDetection.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using fuzzing::require;

constexpr std::size_t kMaxPiece = 128;
constexpr const char* kVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                      "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
// Never made by the input itself (removed from every piece), so finding them in the log means a
// user name or password got there.
constexpr const char* kUserMark = "QvUserMark";
constexpr const char* kPasswordMark = "QvPassMark";

enum class Form { Unset, Raw, WithCredentials };

// A piece of the input without zero bytes (the environment cannot hold them) and without marks.
std::string piece(FuzzedDataProvider& input) {
    std::string text = input.ConsumeRandomLengthString(kMaxPiece);
    std::string clean;
    for (const char c : text) {
        if (c != '\0') {
            clean += c;
        }
    }
    for (const char* mark : {kUserMark, kPasswordMark}) {
        for (auto at = clean.find(mark); at != std::string::npos; at = clean.find(mark)) {
            clean.erase(at, std::char_traits<char>::length(mark));
        }
    }
    return clean;
}

// scheme://user:password@rest, the user information ending at the last '@' whatever it holds.
std::string withCredentials(FuzzedDataProvider& input) {
    const std::string scheme = piece(input);
    const std::string user = piece(input) + kUserMark;
    const std::string password = piece(input) + kPasswordMark + piece(input);
    return scheme + "://" + user + ":" + password + "@" + piece(input);
}

bool isHostName(const std::string& host) {
    if (host.empty()) {
        return false;
    }
    for (const char c : host) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzzing::ScratchFolder folder("environment");
    FuzzedDataProvider input(data, size);
    for (const char* variable : kVariables) {
        const Form form = input.PickValueInArray({Form::Unset, Form::Raw, Form::WithCredentials});
        if (form == Form::Unset) {
            unsetenv(variable);
        } else {
            const std::string value = form == Form::Raw ? piece(input) : withCredentials(input);
            setenv(variable, value.c_str(), 1);
        }
    }

    std::vector<ProxyCandidate> candidates;
    {
        const fuzzing::CapturedLog log(folder);
        detectProxySettings(nullptr, candidates, {{"target.example", 443}},
                            platform::systemProxySettings());
        log.requireAbsent(kUserMark);
        log.requireAbsent(kPasswordMark);
        log.requireWholeLines();
    }
    // The server text made from the variables is split at ';', '=', ':' and blanks: a proxy from
    // the environment is a plain host name, or its pieces would name proxies of their own.
    for (const ProxyCandidate& candidate : candidates) {
        require(isHostName(candidate.proxyHost) && candidate.proxyPort != 0,
                "a candidate of a plain host name and a port",
                candidate.proxyHost + ":" + std::to_string(candidate.proxyPort));
    }
    return 0;
}
