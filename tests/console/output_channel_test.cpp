// The output channel, driven through an in-memory sink: when bytes are
// handed over, and what a refused write silences.
#include "console/console_io_testing.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

class OutputChannelTest : public ::testing::Test {
protected:
    void use(bool is_terminal) { use_output_sink({RecordingSink::write, &sink, is_terminal}); }
    // The sink is a member and outlives this call, so the channel lets go of it while it still
    // exists.
    void TearDown() override { use_standard_output(); }
    RecordingSink sink;
    using Calls = std::vector<std::string>;
};

TEST_F(OutputChannelTest, FileKeepsBytesUntilEndLine) {
    use(false);
    write_text("Zone ");
    write_integer(INT32_MIN);
    write_text(" : ");
    write_wide_integer(INT64_MIN);
    write_text(" ");
    write_real(2.5);
    EXPECT_TRUE(sink.calls.empty());
    // On a sink that isn't a terminal, texts and numbers only gather in the buffer; end_line adds
    // the line end and hands over all of it as one call.
    end_line();
    EXPECT_EQ(sink.calls, (Calls{"Zone -2147483648 : -9223372036854775808 2.5\n"}));
}

TEST_F(OutputChannelTest, FileListingRowIsOneHandOver) {
    use(false);
    for (int zone = 1; zone <= 3; ++zone) {
        for (int piece = 0; piece < 6; ++piece) {
            write_text("  ");
            write_integer(zone * 1000 + piece);
        }
        end_line();
    }
    ASSERT_EQ(sink.calls.size(), 3u);
    EXPECT_EQ(sink.calls[0], "  1000  1001  1002  1003  1004  1005\n");
}

TEST_F(OutputChannelTest, FileHandsOverFullBuffer) {
    use(false);
    // 100 bytes more than fit: the first full buffer goes out and the 100 stay pending ahead of
    // the numbers.
    const std::string long_text(output_buffer_size + 100, 'x');
    write_text(long_text);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].size(), output_buffer_size);
    // Numbers that do not fit whole must not be split or lost.
    for (int i = 0; i < 2000; ++i) write_integer(-123456789);
    for (int i = 0; i < 2000; ++i) write_real(-1.23457e-308);
    flush_output();
    std::string expected = long_text;
    for (int i = 0; i < 2000; ++i) expected += "-123456789";
    for (int i = 0; i < 2000; ++i) expected += "-1.23457e-308";
    // Joined over all calls, because a number moved whole into the next buffer can leave a call of
    // less than full size.
    EXPECT_EQ(sink.all(), expected);
    for (const std::string& call : sink.calls) EXPECT_LE(call.size(), output_buffer_size);
}

// Every length of text, and an empty one without storage.
TEST_F(OutputChannelTest, FileKeepsTextsOfEveryLength) {
    use(false);
    const std::string source = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ";
    std::string expected;
    for (std::size_t length = 0; length <= source.size(); ++length) {
        write_text(std::string_view(source).substr(0, length));
        // write_plain_line adds no line end of its own, so the pieces run on. Lengths 0 to 46,
        // written twice, make 2162 bytes; the buffer must hold them and the final line end for the
        // single call expected below.
        write_plain_line(std::string_view(source).substr(source.size() - length));
        expected += source.substr(0, length) + source.substr(source.size() - length);
    }
    write_text(std::string_view{});
    end_line();
    EXPECT_EQ(sink.calls, (Calls{expected + "\n"}));
}

TEST_F(OutputChannelTest, EndLineOnAFullBuffer) {
    use(false);
    const std::string full(output_buffer_size, 'f');
    // Exactly full is not yet handed over. The line end then finds no room, so the full buffer
    // goes out first and "\n" follows as a call of its own.
    write_text(full);
    EXPECT_TRUE(sink.calls.empty());
    end_line();
    EXPECT_EQ(sink.calls, (Calls{full, "\n"}));
}

TEST_F(OutputChannelTest, FlushOutputHandsOverPending) {
    use(false);
    write_text("tail");
    flush_output();
    flush_output();  // nothing left: no empty hand-over
    EXPECT_EQ(sink.calls, (Calls{"tail"}));
}

TEST_F(OutputChannelTest, PlainLineWaitsForTheNextFlushInFile) {
    use(false);
    write_text("a");
    write_plain_line("plain\n");
    write_text("b");
    EXPECT_TRUE(sink.calls.empty());
    // Writes two spaces and a line end, and that line end carries the waiting plain line out with
    // it.
    write_blank_line();
    EXPECT_EQ(sink.calls, (Calls{"aplain\nb  \n"}));
}

TEST_F(OutputChannelTest, TerminalGetsEachOperationAsOneCall) {
    use(true);
    // Three buffers long, yet it must arrive as one call: for a terminal, texts are not cut to the
    // buffer size.
    const std::string long_text(3 * output_buffer_size, 'y');
    write_text("Cost ");
    write_integer(-858993460);
    write_wide_integer(INT64_MAX);
    write_real(1234567);
    end_line();
    write_line("line");
    write_blank_line();
    write_plain_line("plain\n");
    write_text(long_text);
    // Empty texts make no call at all, which is why nothing follows long_text in the list.
    write_text("");
    write_text(std::string_view{});
    EXPECT_EQ(sink.calls, (Calls{"Cost ", "-858993460", "9223372036854775807", "1.23457e+006", "\n", "line",
                                 "\n", "  ", "\n", "plain\n", long_text}));
}

TEST_F(OutputChannelTest, FileRefusalSilencesLaterOutputButNotPlainLines) {
    sink.refuse_from = 0;
    use(false);
    write_line("refused");
    EXPECT_TRUE(output_has_failed());
    // From here the sink would accept again, so the silence that follows comes from the channel's
    // own failed state.
    sink.refuse_from = std::numeric_limits<int>::max();
    const int attempts = sink.attempts;
    write_text("x");
    write_integer(1);
    write_wide_integer(2);
    write_real(3);
    end_line();
    write_blank_line();
    EXPECT_EQ(sink.attempts, attempts);
    write_plain_line("still\n");
    end_line();  // no flush in the failed state
    EXPECT_EQ(sink.attempts, attempts);
    // An explicit flush still hands over what plain lines left in the buffer. Its success doesn't
    // clear the failure.
    flush_output();
    EXPECT_EQ(sink.calls, (Calls{"still\n"}));
    EXPECT_TRUE(output_has_failed());
}

TEST_F(OutputChannelTest, RefusalInsideLongTextDropsTheRest) {
    sink.refuse_from = 0;
    use(false);
    // Needs two full hand-overs and leaves 10 bytes. The first is refused, so the second is not
    // tried and nothing stays for the flush.
    write_text(std::string(2 * output_buffer_size + 10, 'z'));
    EXPECT_EQ(sink.attempts, 1);
    flush_output();
    EXPECT_EQ(sink.attempts, 1);
    EXPECT_TRUE(output_has_failed());
}

TEST_F(OutputChannelTest, TerminalRefusalSilencesLaterOutputButNotPlainLines) {
    // Accepts attempt 0 and refuses from attempt 1 on: "ok" arrives, "refused" doesn't.
    sink.refuse_from = 1;
    use(true);
    write_text("ok");
    write_text("refused");
    EXPECT_TRUE(output_has_failed());
    sink.refuse_from = std::numeric_limits<int>::max();
    write_text("x");
    write_integer(1);
    end_line();
    write_plain_line("still\n");
    EXPECT_EQ(sink.calls, (Calls{"ok", "still\n"}));
}

// What a sink was handed, and whether the channel failed on the way.
struct Outcome {
    std::vector<std::string> calls;
    bool failed;
    // Compares the calls one by one, so equal bytes cut at different places count as different.
    bool operator==(const Outcome&) const = default;
};

// A line of pieces, whole in the buffer or piece by piece, against the same
// pieces written one by one: the same hand-overs on either kind of sink,
// whatever the buffer holds already and wherever the sink refuses.
TEST(LineOfPieces, ActsAsItsPiecesWrittenOneByOne) {
    const std::string_view gap = "          ";
    const auto run = [&](bool terminal, std::size_t pending, int refuse_from, bool as_line) {
        RecordingSink sink;
        sink.refuse_from = refuse_from;
        use_output_sink({RecordingSink::write, &sink, terminal});
        // Puts the buffer at a chosen fill level first; on a terminal this text goes out at once
        // instead.
        write_text(std::string(pending, 'p'));
        if (as_line) {
            write_line_of(" -> ", std::int32_t{-7}, gap, INT64_MIN, ".00", std::int64_t{10737420235});
        } else {
            write_text(" -> ");
            write_integer(-7);
            write_text(gap);
            write_wide_integer(INT64_MIN);
            write_text(".00");
            write_wide_integer(10737420235);
            end_line();
        }
        // Shows whether the channel is left in the same state after the line, failed or not.
        write_line("after");
        // Taken before the switch to standard output, so it describes the channel with this sink;
        // the switch in turn comes before the sink goes out of scope.
        Outcome outcome{sink.calls, output_has_failed()};
        use_standard_output();
        return outcome;
    };
    // The line is 51 bytes with its end. With 64 bytes free it fits whole; with 20 or 1 free, or
    // none, the buffer runs full at different pieces.
    const std::size_t pendings[] = {0,
                                    1,
                                    100,
                                    output_buffer_size - 64,
                                    output_buffer_size - 20,
                                    output_buffer_size - 1,
                                    output_buffer_size};
    for (const bool terminal : {false, true})
        for (const std::size_t pending : pendings)
            for (const int refuse_from : {std::numeric_limits<int>::max(), 0, 1})
                EXPECT_EQ(run(terminal, pending, refuse_from, true),
                          run(terminal, pending, refuse_from, false))
                    << (terminal ? "terminal" : "file") << ", " << pending << " bytes pending, refused from "
                    << refuse_from;

    const std::string line = " -> -7          -9223372036854775808.0010737420235\n";
    EXPECT_EQ(run(false, 0, std::numeric_limits<int>::max(), true), (Outcome{{line, "after\n"}, false}));
    EXPECT_EQ(run(true, 0, std::numeric_limits<int>::max(), true).calls,
              (std::vector<std::string>{" -> ", "-7", std::string(gap), "-9223372036854775808", ".00",
                                        "10737420235", "\n", "after", "\n"}));
}

// Texts of every length between numbers, an empty one without storage too.
TEST(LineOfPieces, KeepsTextsOfEveryLength) {
    RecordingSink sink;
    use_output_sink({RecordingSink::write, &sink, false});
    const std::string source = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ";
    std::vector<std::string> expected;
    for (std::size_t length = 0; length <= source.size(); ++length) {
        const std::string_view text = std::string_view(source).substr(0, length);
        // For length 3 the line is "abc1abc"; the null view at the end adds nothing. Each call
        // ends its line and so makes one hand-over.
        write_line_of(text, std::int32_t{1}, text, std::string_view{});
        expected.push_back(std::string(text) + "1" + std::string(text) + "\n");
    }
    EXPECT_EQ(sink.calls, expected);
    // There is no fixture here to do this, and the sink is a local.
    use_standard_output();
}

}  // namespace
