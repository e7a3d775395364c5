// Page-origin classification and the origin-pattern matcher on arbitrary text.
// Input: "<pattern>\n<url>". What the URL parser accepts, written out, reads
// back as the same URL with the same origin, and what it writes is written
// again unchanged; a page is classified by its URL, not by how it is spelt.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/configuration_record.h"
#include "oracle.h"
#include "shell/bridge/shell_schemes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto record = config::build_configuration_record_for_host("plexo.example", {}).value();
    static const config::ContentSchemes schemes{"casement", "casement-ipc"};
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t newline = input.find('\n');
    std::string pattern_text = input.substr(0, newline);
    std::string url_text = newline == std::string::npos ? input : input.substr(newline + 1);

    auto origin = config::classify_page_origin(url_text, record->frontend_location,
                                               shell::content_address(), schemes);
    for (const auto& key : config::kGrantedWindowCommands) {
        auto grants = record->policy->check_command_access(key, "main", "main", origin);
        // A local page always gets grant 1; a remote one at most one of the two origins.
        if (origin.kind == config::OriginKind::Local) ORACLE(grants.size() == 1);
        ORACLE(grants.size() <= 1);
    }
    if (auto url = config::parse_url(url_text)) {
        const std::string written = url->serialize();
        auto again = config::parse_url(written);
        ORACLE(again);
        ORACLE(*again == *url);
        ORACLE(again->serialize() == written);
        ORACLE(again->origin() == url->origin());
        auto same = config::classify_page_origin(written, record->frontend_location,
                                                 shell::content_address(), schemes);
        ORACLE(same.kind == origin.kind);
        if (auto pattern = config::OriginPattern::build(pattern_text))
            ORACLE(pattern->matches(*again) == pattern->matches(*url));
    }
    return 0;
}
