// Fuzzes the reading of an answer line against every list of item kinds the
// programs ask for.
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace {

using K = ItemKind;
const std::vector<std::vector<ItemKind>> asked_kinds = {
    {K::real},
    {K::real, K::real},
    {K::real, K::real, K::real},
    {K::real, K::real, K::real, K::real, K::real},
    {K::real, K::real, K::real, K::real, K::real, K::real},
    {K::integer},
    {K::integer, K::real},
    {K::text},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the list and the rest is the line: byte 9 modulo 8 lists is 1, two reals.
  const auto& kinds = asked_kinds[data[0] % asked_kinds.size()];
  const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
  const ParsedAnswer answer = parse_answer(line, kinds);
  // A refused line is a valid outcome; the checks below concern accepted ones.
  if (answer.verdict != AnswerVerdict::accepted) return 0;
  // A trap ends the process, which the fuzzer records as a crash.
  if (answer.values.size() != kinds.size()) __builtin_trap();
  for (const Value& value : answer.values) {
    if (value.kind == ItemKind::real && !std::isfinite(value.real)) __builtin_trap();
    // Called only to see that formatting copes with each accepted number; the text is dropped.
    if (value.kind == ItemKind::real) format_free(value.real);
  }
  return 0;
}
