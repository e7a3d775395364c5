/*
 * Bounds the nesting of JSON text in one pass, before a parser sees it, keeping only a depth count
 * and two flags that tell brackets inside strings from structural ones.
 */
#include "shell/bridge/payload_limits.h"

namespace shell {

bool json_nesting_within(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 2, "[[1]]" passes and "[[[" fails at its third bracket.
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace shell
