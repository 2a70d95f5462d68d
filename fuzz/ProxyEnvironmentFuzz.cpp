// Detection over the Linux proxy variables, read by the program's own environment source. Some
// values are made proxy URLs with a user name and password that the log must never show. What the
// source makes of the variables is checked against a reading of its own, written from the rules
// the README states, so that a fault of the source's host check shows as a difference.
//
// Input (FuzzedDataProvider): per variable a form from the back, then its pieces as texts from
// the front, each ended by a backslash and one more byte.
#include "CapturedLog.h"
#include "Property.h"
#include "ScratchFolder.h"

#include "net/HostText.h"
#include "platform/ProxySettings.h"
#include "proxy/routes/ProxySettingsDetection.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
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

constexpr std::size_t kMaxHostLength = 253;
constexpr std::size_t kMaxLabelLength = 63;
constexpr std::size_t kMaxOctetDigits = 3;
constexpr int kMaxOctet = 255;
constexpr std::size_t kOctets = 4;
constexpr long kMaxPort = 65535;
constexpr std::size_t kMaxPortDigits = 5;
constexpr const char* kDefaultPort = "1080";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == at) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

bool allDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

// Four decimal numbers up to 255 without leading zeros, which some resolvers read as octal.
bool isIpv4(const std::string& host) {
    const std::vector<std::string> octets = split(host, '.');
    return octets.size() == kOctets &&
           std::all_of(octets.begin(), octets.end(), [](const std::string& octet) {
               return allDigits(octet) && octet.size() <= kMaxOctetDigits &&
                      (octet.size() == 1 || octet[0] != '0') && std::stoi(octet) <= kMaxOctet;
           });
}

// Labels of letters, digits, hyphens and underscores (names of hosts in containers and Windows
// networks carry them), no label empty or starting or ending with a hyphen; a name whose last
// label is a number is an IPv4 address or nothing.
bool isUsableHost(const std::string& host) {
    if (host.empty() || host.size() > kMaxHostLength) {
        return false;
    }
    const std::vector<std::string> labels = split(host, '.');
    if (allDigits(labels.back())) {
        return isIpv4(host);
    }
    return std::all_of(labels.begin(), labels.end(), [](const std::string& label) {
        return !label.empty() && label.size() <= kMaxLabelLength && label.front() != '-' &&
               label.back() != '-' && std::all_of(label.begin(), label.end(), [](char c) {
                   return isLetter(c) || isDigit(c) || c == '-' || c == '_';
               });
    });
}

// An IPv6 address in brackets, passed on as written: hex digits, colons (one at least) and the
// dots of an IPv4 tail. Whether it is a well-formed address is the list reader's to say.
bool isBracketedAddress(const std::string& host) {
    if (host.size() < 3 || host.front() != '[' || host.back() != ']' ||
        host.find(':') == std::string::npos) {
        return false;
    }
    return std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
        return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
               c == '.';
    });
}

bool isPort(const std::string& text) {
    return allDigits(text) && text.size() <= kMaxPortDigits && std::stol(text) >= 1 &&
           std::stol(text) <= kMaxPort;
}

enum class Kind { Http, Socks4, Socks5, Unusable };

struct Route {
    Kind kind = Kind::Unusable;
    std::string hostAndPort; // as the server text names it, the port without leading zeros
};

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// scheme://user:password@host:port/path: the scheme names the kind of proxy, none an HTTP one.
Route routeOf(const std::string& url) {
    std::string scheme;
    std::string rest = url;
    if (const auto separator = url.find("://"); separator != std::string::npos) {
        scheme = lowerAscii(url.substr(0, separator));
        rest = url.substr(separator + 3);
    }
    rest = rest.substr(rest.rfind('@') == std::string::npos ? 0 : rest.rfind('@') + 1);
    const std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    // A port follows the last colon, unless that colon is inside an address's brackets.
    auto colon = authority.rfind(':');
    if (authority.find(']') != std::string::npos && colon < authority.rfind(']')) {
        colon = std::string::npos;
    }
    const std::string host = authority.substr(0, colon);
    const std::string port =
        colon == std::string::npos ? kDefaultPort : authority.substr(colon + 1);
    Route route;
    if ((!isUsableHost(host) && !isBracketedAddress(host)) || !isPort(port)) {
        return route;
    }
    route.hostAndPort = host + ":" + std::to_string(std::stol(port));
    if (scheme.empty() || scheme == "http") {
        route.kind = Kind::Http;
    } else if (scheme == "socks4" || scheme == "socks4a" || scheme == "socks") {
        route.kind = Kind::Socks4;
    } else if (scheme == "socks5" || scheme == "socks5h") {
        route.kind = Kind::Socks5;
    }
    return route;
}

// What the source must present for the variables: its server text and, in the order read, the
// variables whose proxy is not usable.
struct Presented {
    std::string server;
    std::vector<std::string> unusable;
};

Presented expectedFor(const std::map<std::string, std::string>& set) {
    const auto read = [&set](const char* lower, const char* upper) {
        for (const char* name : {lower, upper}) {
            if (const auto found = set.find(name); found != set.end() && !found->second.empty()) {
                return std::pair<std::string, std::string>(name, found->second);
            }
        }
        return std::pair<std::string, std::string>(lower, "");
    };
    const auto http = read("http_proxy", "HTTP_PROXY");
    const auto https = read("https_proxy", "HTTPS_PROXY");
    const auto all = read("all_proxy", "ALL_PROXY");
    std::string httpEntry;
    std::string httpsEntry;
    std::string socksEntry;
    std::string socks5Entry;
    Presented presented;
    for (const auto& [variable, serves] :
         {std::pair<decltype(http), std::vector<std::string*>>{http, {&httpEntry}},
          {https, {&httpsEntry}},
          {all,
           {http.second.empty() ? &httpEntry : nullptr,
            https.second.empty() ? &httpsEntry : nullptr}}}) {
        if (variable.second.empty()) {
            continue;
        }
        const Route route = routeOf(variable.second);
        if (route.kind == Kind::Unusable) {
            presented.unusable.push_back(variable.first);
        } else if (route.kind == Kind::Socks4 && socksEntry.empty()) {
            socksEntry = route.hostAndPort;
        } else if (route.kind == Kind::Socks5 && socks5Entry.empty()) {
            socks5Entry = route.hostAndPort;
        } else if (route.kind == Kind::Http) {
            for (std::string* entry : serves) {
                if (entry != nullptr) {
                    *entry = route.hostAndPort;
                }
            }
        }
    }
    for (const auto& [scheme, entry] : {std::pair<const char*, std::string>{"http", httpEntry},
                                        {"https", httpsEntry},
                                        {"socks", socksEntry},
                                        {"socks5", socks5Entry}}) {
        if (!entry.empty()) {
            presented.server +=
                (presented.server.empty() ? "" : ";") + std::string(scheme) + "=" + entry;
        }
    }
    return presented;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += name + " ";
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzzing::ScratchFolder folder("environment");
    FuzzedDataProvider input(data, size);
    std::map<std::string, std::string> set;
    for (const char* variable : kVariables) {
        const Form form = input.PickValueInArray({Form::Unset, Form::Raw, Form::WithCredentials});
        if (form == Form::Unset) {
            unsetenv(variable);
        } else {
            const std::string value = form == Form::Raw ? piece(input) : withCredentials(input);
            setenv(variable, value.c_str(), 1);
            set[variable] = value;
        }
    }

    std::unique_ptr<platform::ProxySettingsSession> session;
    require(platform::systemProxySettings().open(session) == platform::ProxySettingsOpen::Ready,
            "the environment source to open");
    const platform::ProxyQueryResult lan = session->queryConnection("");
    const Presented expected = expectedFor(set);
    require(lan.server.value_or("") == expected.server,
            ("the server text \"" + expected.server + "\"").c_str(), lan.server.value_or(""));
    std::vector<std::string> unusable;
    for (const platform::UnusableProxy& proxy : lan.unusable) {
        unusable.push_back(proxy.variable);
    }
    require(unusable == expected.unusable, ("not usable: " + joined(expected.unusable)).c_str(),
            joined(unusable));

    std::vector<ProxyCandidate> candidates;
    {
        const fuzzing::CapturedLog log(folder);
        detectProxySettings(nullptr, candidates, {{"target.example", 443}},
                            platform::systemProxySettings());
        log.requireAbsent(kUserMark);
        log.requireAbsent(kPasswordMark);
        log.requireWholeLines();
    }
    // The server text is split at ';', '=', ':' and blanks: a candidate of any other proxy would
    // mean that pieces of one proxy named proxies of their own.
    std::vector<std::string> named;
    for (const std::string& entry : split(expected.server, ';')) {
        named.push_back(entry.substr(entry.find('=') + 1));
    }
    for (const ProxyCandidate& candidate : candidates) {
        const std::string route = net::hostAndPortText(candidate.proxyHost, candidate.proxyPort);
        require(candidate.proxyHost.empty() ||
                    std::find(named.begin(), named.end(), route) != named.end(),
                "a candidate that the server text names", route);
    }
    return 0;
}
