#pragma once
// Wildcard patterns over labels and URLs: window and web-view label patterns
// of the permission table, and the opener's URL scope.
#include <string_view>

namespace norve {

// True when `pattern` matches the whole of `text`, case-sensitively.
//   "*"      any run of characters, including the empty run and "/"
//   "?"      exactly one character (one Unicode scalar of the UTF-8 text)
//   "[...]"  one character of the class: single characters and ranges "a-z";
//            "!" or "^" right after "[" negates the class; a "]" right after
//            "[" (or after the negation) is a member; a "-" first or last is a
//            member. A "[" without a closing "]" is an ordinary character.
// There is no escape character: write "[*]", "[?]" or "[[]" for the literal
// characters. Bytes that are not valid UTF-8 count as one character each and
// only match themselves (or "?" and "*"). Time is at most proportional to
// pattern length times text length; there is no exponential backtracking.
bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace norve
