// Writing to the screen and the printer: columns, zones, tabs, line ends.
#include <cerrno>
#include <ostream>

#include "console/console.h"
#include "console/device_output.h"

namespace {

constexpr unsigned char carriage_return = 13;
constexpr unsigned char backspace = 8;

int& column_of(Console& console, Device device) {
  return device == Device::screen ? console.screen_column : console.printer_column;
}

[[noreturn]] void printer_failed() {
  error_stop(errno == ENOSPC ? Fault::out_of_paper : Fault::device_fault);
}

std::FILE* printer(Console& console) {
  if (!console.printer) {
    // Append: an earlier printout on the same paper is never overwritten.
    console.printer.reset(std::fopen(console.printer_path.c_str(), "ab"));
    if (!console.printer) printer_failed();
  }
  return console.printer.get();
}

// The write that failed has just set errno.
void check_screen(const Console& console) {
  if (!*console.screen) throw ScreenLost{errno};
}

void send(Console& console, Device device, std::string_view bytes) {
  if (device == Device::screen) {
    console.screen->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return check_screen(console);
  }
  std::FILE* file = printer(console);
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) printer_failed();
}

void new_line(Console& console, Device device) {
  column_of(console, device) = 1;
  if (device == Device::screen) {
    send(console, device, "\n");
    return;
  }
  send(console, device, "\r\n");
  // Whatever reached the printer survives an error stop that follows.
  if (std::fflush(printer(console)) != 0) printer_failed();
}

bool is_control(unsigned char c) { return c < 32 || c == 127; }

void put_char(Console& console, Device device, unsigned char c) {
  int& column = column_of(console, device);
  if (c == carriage_return) return new_line(console, device);
  const char byte = static_cast<char>(c);
  if (is_control(c)) {
    send(console, device, std::string_view(&byte, 1));
    if (c == backspace && column > 1) --column;
    return;
  }
  // The screen moves on to the next line only when a character has to go
  // beyond the last column; the printer ends its line after the 80th.
  if (device == Device::screen && column > line_width) new_line(console, device);
  send(console, device, std::string_view(&byte, 1));
  ++column;
  if (device == Device::printer && column > line_width) new_line(console, device);
}

}  // namespace

void put_chars(Console& console, Device device, std::string_view text) {
  for (const char c : text) put_char(console, device, static_cast<unsigned char>(c));
}

void flush_screen(Console& console) {
  console.screen->flush();
  check_screen(console);
}

namespace {

void next_zone(Console& console, Device device) {
  const int column = column_of(console, device);
  const int start = ((column - 1) / zone_width + 1) * zone_width + 1;
  // A zone needs its 14 columns before the right edge.
  if (start + zone_width - 1 > line_width) return new_line(console, device);
  put_chars(console, device, std::string(start - column, ' '));
}

void separate(Console& console, Device device, Separator separator) {
  if (separator == Separator::zone) return next_zone(console, device);
  if (separator == Separator::line_end) return new_line(console, device);
}

// An item that does not fit in the rest of a started line begins a new one.
void put_fitted(Console& console, Device device, std::string_view text, Separator separator) {
  const int column = column_of(console, device);
  if (column != 1 && static_cast<int>(text.size()) > line_width - column + 1) {
    new_line(console, device);
  }
  put_chars(console, device, text);
  separate(console, device, separator);
}

}  // namespace

void clear_screen(Console& console) {
  send(console, Device::screen, console.screen_is_terminal ? "\x1b[2J\x1b[H" : "\f");
  console.screen_column = 1;
}

void put_item(Console& console, Device device, std::string_view text, Separator separator) {
  put_fitted(console, device, text, separator);
}

void put_item(Console& console, Device device, Real value, Separator separator) {
  put_fitted(console, device, format_free(value), separator);
}

void put_item(Console& console, Device device, Integer value, Separator separator) {
  put_fitted(console, device, format_free(value), separator);
}

void put_masked(Console& console, Device device, std::string_view mask, Real value,
                Separator separator) {
  put_chars(console, device, format_masked(mask, value));
  separate(console, device, separator);
}

void tab_to(Console& console, Device device, int column) {
  int target = column < 1 ? 1 : column;
  if (target > line_width) target = (target - 1) % line_width + 1;
  if (column_of(console, device) > target) new_line(console, device);
  put_chars(console, device, std::string(target - column_of(console, device), ' '));
}

void end_line(Console& console, Device device) { new_line(console, device); }

std::string character(int code) { return std::string(1, static_cast<char>(code)); }
