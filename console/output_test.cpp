/*
 * Checks what reaches the screen and the printer, how each device's column moves, and how a
 * program run ends. The tests write through the console functions to a fresh TestConsole, then
 * compare the captured text or the column. Later ones pass small programs to run_program and check
 * the exit status and the message left by a normal end, an error stop or a failed write. The
 * column carries over from one item to the next, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <streambuf>

#include "console/test_console.h"

namespace {

constexpr Device screen = Device::screen;
constexpr Device printer = Device::printer;

TEST(Output, ZoneSeparatorMovesToNextZoneStart) {
  TestConsole t;
  put_item(t.console, screen, "A", Separator::zone);
  put_item(t.console, screen, "B", Separator::zone);
  // Zones start at columns 1, 15, 29, 43 and 57. The A leaves column 2, so 13 blanks lead to 15,
  // and the B goes on to 29 in the same way.
  EXPECT_EQ(t.console.screen_column, 29);
  // These fill columns 29 to 42 and leave column 43, itself a zone start. The separator still
  // moves on, by 14 blanks, to 57.
  put_item(t.console, screen, std::string(14, 'x'), Separator::zone);
  // An item that fills its zone leaves the next zone empty.
  EXPECT_EQ(t.console.screen_column, 57);
  // The replace call turns the second half of the 28 x's into blanks, which gives the filled zone
  // and the empty one.
  EXPECT_EQ(t.screen.str(),
            "A             B             " + std::string(28, 'x').replace(14, 14, 14, ' '));
}

TEST(Output, ZoneSeparatorNearTheRightEdgeEndsTheLine) {
  TestConsole t;
  tab_to(t.console, screen, 57);
  // From column 60 the next zone would start at 71 and run to 84, past column 80, so the separator
  // ends the line instead.
  put_item(t.console, screen, "abc", Separator::zone);  // ends at column 59
  EXPECT_EQ(t.console.screen_column, 1);
  EXPECT_EQ(t.screen.str(), std::string(56, ' ') + "abc\n");
}

TEST(Output, ZoneSeparatorAfterAnItemEndingAtColumn60EndsTheLine) {
  TestConsole t;
  put_item(t.console, screen, std::string(60, 'x'), Separator::zone);
  EXPECT_EQ(t.screen.str(), std::string(60, 'x') + "\n");
}

TEST(Output, ZoneSeparatorAtAZoneStartStillMoves) {
  TestConsole t;
  tab_to(t.console, screen, 15);
  // The empty item writes nothing, so only the separator can move the column from 15 to 29.
  put_item(t.console, screen, "", Separator::zone);
  EXPECT_EQ(t.console.screen_column, 29);
}

struct TabCase {
  int start;            // column before the tab
  int target;           // argument of tab_to
  std::string written;  // by the tab
};

TEST(Output, TabToFollowsTheColumnRules) {
  const TabCase cases[] = {
      {1, 5, "    "},
      {5, 5, ""},
      {45, 40, "\n" + std::string(39, ' ')},
      {1, 0, ""},
      {5, 0, "\n"},
      {5, 1, "\n"},
      {1, -3, ""},
      {1, 85, "    "},  // beyond the width: (85 - 1) mod 80 + 1 = 5
      {1, 160, std::string(79, ' ')},
  };
  // A target left of the column needs a new line first: from 45 to 40 takes a line end and 39
  // blanks. 160 wraps to column 80, not 0, because the remainder is taken of 159 and 1 is added
  // back.
  for (const auto& c : cases) {
    TestConsole t;
    // One dot fewer than the start column, since columns count from 1: four dots leave column 5.
    const std::string before(c.start - 1, '.');
    put_item(t.console, screen, before);
    tab_to(t.console, screen, c.target);
    EXPECT_EQ(t.screen.str(), before + c.written) << c.start << " -> " << c.target;
  }
}

TEST(Output, ItemThatDoesNotFitStartsANewLine) {
  TestConsole t;
  put_item(t.console, screen, std::string(75, 'x'));
  put_item(t.console, screen, Real{1234567});  // " 1234567 " is 9 wide, 6 columns left
  EXPECT_EQ(t.screen.str(), std::string(75, 'x') + "\n 1234567 ");
  TestConsole fits;
  // Columns 72 to 80 are exactly the nine the number needs, so it stays on the line.
  put_item(fits.console, screen, std::string(71, 'x'));
  put_item(fits.console, screen, Real{1234567});
  EXPECT_EQ(fits.screen.str(), std::string(71, 'x') + " 1234567 ");
}

TEST(Output, MaskedNumbersAreNotMovedToANewLine) {
  TestConsole t;
  put_item(t.console, screen, std::string(78, 'x'));
  // The field is six wide, three blanks and 1.5. Two blanks fill columns 79 and 80 and the rest
  // continues below, where an unmasked item would have moved as a whole.
  put_masked(t.console, screen, "####.#", Real{1.5f});
  EXPECT_EQ(t.screen.str(), std::string(78, 'x') + "  \n 1.5");
}

TEST(Output, ScreenContinuesOnTheNextLineOnlyPastColumn80) {
  TestConsole t;
  put_item(t.console, screen, std::string(80, 'x'), Separator::line_end);
  put_item(t.console, screen, std::string(80, 'y'));
  // The 80 y's leave the column at 81 with no line end written yet; the z has no room and brings
  // one. The x's show the other side: their line end gives a single newline, not two.
  put_item(t.console, screen, "z", Separator::line_end);
  EXPECT_EQ(t.screen.str(), std::string(80, 'x') + "\n" + std::string(80, 'y') + "\nz\n");
}

TEST(Output, PrinterEndsItsLineAfterThe80thCharacter) {
  TestConsole t;
  // The printer ends its line by itself after the 80th x, and the separator ends the line holding
  // the other five.
  put_item(t.console, printer, std::string(85, 'x'), Separator::line_end);
  EXPECT_EQ(t.printed(), std::string(80, 'x') + "\r\n" + "xxxxx\r\n");
}

TEST(Output, PrinterControlCharactersDoNotAdvanceTheColumn) {
  TestConsole t;
  // ESC and LF take no column; the M after ESC is a printable character.
  put_item(t.console, printer, "\x1bM\n" + std::string(77, 'x') + "\x0e\x0c" + "ab");
  EXPECT_EQ(t.printed(), "\x1bM\n" + std::string(77, 'x') + "\x0e\x0c" + "ab\r\n");
  // The M, 77 x's and ab make 80 printable characters, so the line ends right after the b.
  EXPECT_EQ(t.console.printer_column, 1);
}

TEST(Output, PrinterBackspaceMovesTheColumnBack) {
  TestConsole t;
  put_item(t.console, printer, "abc\b");
  EXPECT_EQ(t.console.printer_column, 3);
  // The abc leaves column 4 and the backspace takes it to 3, so the tab writes two blanks.
  tab_to(t.console, printer, 5);
  EXPECT_EQ(t.printed(), "abc\b  ");
}

TEST(Output, CharacterThirteenEndsTheLineOnBothDevices) {
  TestConsole t;
  // Code 13 is not sent as it is: it becomes the device's own line end and resets the column.
  put_item(t.console, screen, "ab" + character(13) + "cd", Separator::line_end);
  put_item(t.console, printer, "ab" + character(13) + "cd", Separator::line_end);
  EXPECT_EQ(t.screen.str(), "ab\ncd\n");
  EXPECT_EQ(t.printed(), "ab\r\ncd\r\n");
}

TEST(Output, ScreenAndPrinterKeepSeparateColumns) {
  TestConsole t;
  put_item(t.console, screen, "screen");
  put_item(t.console, printer, "pr");
  tab_to(t.console, screen, 10);
  tab_to(t.console, printer, 10);
  EXPECT_EQ(t.screen.str(), "screen   ");
  EXPECT_EQ(t.printed(), "pr       ");
}

TEST(Output, EveryCharacterCodeCanBeWritten) {
  TestConsole t;
  std::string all;
  for (int code = 0; code < 256; ++code) {
    // Code 13 is left out because it would come out as a line end of two bytes.
    if (code != 13) all += character(code);
  }
  put_item(t.console, printer, all);
  // The codes hold more than 80 printable characters, so the printer adds line ends further on.
  // Only the control codes at the start and the last code are compared.
  EXPECT_EQ(t.printed().substr(0, 13), all.substr(0, 13));
  EXPECT_NE(t.printed().find(character(255)), std::string::npos);
}

TEST(Output, PrinterIsAppendedTo) {
  TestConsole t;
  {
    // The inner block closes this stream, so its bytes are in the file before the printer opens
    // it.
    std::ofstream earlier(t.printer_file, std::ios::binary);
    earlier << "earlier\r\n";
  }
  put_item(t.console, printer, "later", Separator::line_end);
  EXPECT_EQ(t.printed(), "earlier\r\nlater\r\n");
}

TEST(Output, PrinterThatCannotBeOpenedIsADeviceFault) {
  TestConsole t;
  t.console.printer_path = "/nonexistent-folder/printer";
  EXPECT_EQ(fault_of([&] { put_item(t.console, printer, "x"); }), Fault::device_fault);
}

TEST(Output, FullPrinterIsOutOfPaper) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP();
  TestConsole t;
  t.console.printer_path = "/dev/full";
  // /dev/full refuses writes with ENOSPC, but a single x can wait in the stdio buffer. The line
  // end flushes it and brings the failure out.
  EXPECT_EQ(fault_of([&] { put_item(t.console, printer, "x", Separator::line_end); }),
            Fault::out_of_paper);
}

TEST(Output, ClearScreenUsesFormFeedOffATerminal) {
  TestConsole t;
  put_item(t.console, screen, "x");
  clear_screen(t.console);
  t.console.screen_is_terminal = true;
  clear_screen(t.console);
  EXPECT_EQ(t.screen.str(), "x\f\x1b[2J\x1b[H");
  EXPECT_EQ(t.console.screen_column, 1);
}

TEST(ProgramFrame, ErrorStopShowsItsMessageOnALineOfItsOwn) {
  TestConsole t;
  // The item leaves column 5, so the frame ends that line before it writes the message.
  const int status = run_program(t.console, [](Console& console) {
    put_item(console, Device::screen, "half");
    error_stop(Fault::division_by_zero);
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(t.screen.str(), "half\nDivision by zero\n");
}

TEST(ProgramFrame, NormalEndFromAnywhereExitsZero) {
  TestConsole t;
  const int status = run_program(t.console, [](Console& console) {
    put_item(console, Device::screen, "bye", Separator::line_end);
    end_program();
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(t.screen.str(), "bye\n");
}

// A screen device that takes `room` bytes and then fails as a full disk
// does; with `buffered`, it takes every write and fails when flushed, as a
// buffered standard output does.
struct FullScreen : std::streambuf {
  std::size_t room;
  bool buffered;
  std::string taken;
  FullScreen(std::size_t room, bool buffered) : room(room), buffered(buffered) {}
  // No put area is set, so each byte written arrives here and can be counted against the room.
  int overflow(int c) override {
    if (!buffered && taken.size() == room) return full();
    taken += char(c);
    return c;
  }
  int sync() override { return buffered ? full() : 0; }
  static int full() {
    // The console takes the cause from errno, so it must be set before the stream sees the
    // failure. The value returned also serves sync(), where -1 makes the flush fail.
    errno = ENOSPC;
    return traits_type::eof();
  }
};

TEST(ProgramFrame, ScreenThatCannotBeWrittenEndsTheRunWithItsCause) {
  // The failing write may come with the program's output, with the message
  // of an error stop, or only when the screen is flushed.
  struct Case {
    std::size_t room;
    bool buffered;
    void (*program)(Console&);
  };
  // In turn: the fourth byte of "lost" fails; "half" and its line end use up five bytes, so the
  // message fails at its first; the flush before an answer is read fails; and the flush at the end
  // of the run fails.
  const Case cases[] = {
      {3, false,
       [](Console& console) {
         put_item(console, screen, "lost", Separator::line_end);
         ask_text(console, "never asked");
       }},
      {5, false,
       [](Console& console) {
         put_item(console, screen, "half");
         error_stop(Fault::division_by_zero);
       }},
      {0, true, [](Console& console) { ask_text(console, "never seen"); }},
      {0, true, [](Console& console) { put_item(console, screen, "end", Separator::line_end); }},
  };
  for (const Case& c : cases) {
    TestConsole t("typed\n");
    FullScreen device(c.room, c.buffered);
    std::ostream full(&device);
    std::ostringstream errors;
    t.console.screen = &full;
    t.console.errors = &errors;
    t.console.program_name = "prog";
    EXPECT_EQ(run_program(t.console, c.program), 1) << device.taken;
    EXPECT_EQ(errors.str(), "prog: write error on standard output: No space left on device\n")
        << device.taken;
    EXPECT_EQ(t.keyboard.tellg(), 0) << device.taken;  // no answer was read
  }
}

TEST(ProgramFrame, EveryFaultHasItsMessage) {
  const std::pair<Fault, const char*> cases[] = {
      {Fault::subscript_out_of_range, "Subscript out of range"},
      {Fault::out_of_data, "Out of DATA"},
      {Fault::overflow, "Overflow"},
      {Fault::file_not_found, "File not found"},
      {Fault::input_past_end, "Input past end of file"},
      {Fault::device_timeout, "Device timeout"},
      {Fault::device_fault, "Device fault"},
      {Fault::out_of_paper, "Out of paper"},
      {Fault::division_by_zero, "Division by zero"},
      {Fault::illegal_function_call, "Illegal function call"},
  };
  for (const auto& [fault, message] : cases) EXPECT_EQ(fault_message(fault), message);
}

TEST(Date, FixedDateIsUsedWhenSet) {
  TestConsole t;
  t.console.fixed_date = "12-31-1989";
  EXPECT_EQ(today(t.console), "12-31-1989");
  t.console.fixed_date.clear();
  const std::string date = today(t.console);
  // An assertion, because the lines below index into the text. The clock's date is not fixed, so
  // only its shape is checked.
  ASSERT_EQ(date.size(), 10u);
  EXPECT_EQ(date[2], '-');
  EXPECT_EQ(date[5], '-');
}

}  // namespace
