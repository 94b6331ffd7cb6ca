// GoogleTest's library as its own sources build it, less the streaming of
// results to a socket (--gtest_stream_result_to). The port header decides
// that feature with no way to turn it off; once it is read and the
// decision undone, its include guard keeps the decision for the rest.
#include "gtest/internal/gtest-port.h"
#undef GTEST_CAN_STREAM_RESULTS_
#include "src/gtest-all.cc"
