// Page-origin classification and the origin-pattern matcher on arbitrary text.
// Input: "<pattern>\n<url>".
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/configuration_record.h"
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
        if (origin.kind == config::OriginKind::Local && grants.size() != 1) std::abort();
        if (grants.size() > 1) std::abort();
    }
    if (auto url = config::parse_url(url_text)) {
        (void)url->serialize();
        if (auto pattern = config::OriginPattern::build(pattern_text)) (void)pattern->matches(*url);
    }
    return 0;
}
