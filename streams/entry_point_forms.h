// What the macros that define the exported forms of a call (one per kind of
// input or output) share.
#pragma once

// `(a, b)` as `a, b`: lets a macro take a parameter list or an argument list
// as one of its arguments.
#define ZIRCONV_UNPARENTHESISED(...) __VA_ARGS__
