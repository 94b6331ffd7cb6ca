// Included by every file that computes with doubles or looks at their
// bits: each operation must give the double nearest to its exact result.
// A target that keeps intermediates wider than double (the x87 unit of
// 32-bit x86) rounds twice, or not at all between steps, and prints other
// digits; it also quiets a signalling not-a-number on its way through.
#pragma once

#include <cfloat>

#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error \
    "zonefee needs double arithmetic without wider intermediates (FLT_EVAL_METHOD 0): on x86 compile with -msse2 -mfpmath=sse"
#endif
