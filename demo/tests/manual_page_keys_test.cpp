// The tables of number-demo(1)'s KEYS section, read from the page itself, against the program,
// so that the page and the program cannot drift apart. Every code a row gives is what its key
// reads as: the key is sent as each terminal family sends it (key_encoder.hpp, written from the
// terminals' documentation) and read through the key reader, alone, with the modifier of each
// column, and with the others held too, which the page's rule says lose. One key of each row is
// then typed on a pseudo-terminal to the built number-demo, whose exit status must be the first
// code's low 8 bits, and to read_key_twice, which prints each code read_key() returns. A table,
// row or cell the test cannot read fails it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "demo/keys/key.hpp"
#include "demo/tests/key_encoder.hpp"
#include "demo/tests/key_reading.hpp"
#include "demo/tests/pty_harness.hpp"

namespace {

using demo::Key;
using demo::KeyName;
using demo::Modifier;
using demo::Modifiers;
using demo::test::Bytes;
using demo::test::Codes;
using demo::test::Family;

// ---------------------------------------------------------------------------------------------
// The page's tables, as tbl(1) reads them

struct Row {
  std::size_t line = 0;  // in the page, from 1
  std::vector<std::string> cells;
};

struct Table {
  std::vector<std::string> header;
  std::vector<Row> rows;
};

struct Tables {
  std::vector<Table> tables;        // those of the KEYS section, in the page's order
  std::vector<std::string> faults;  // each thing that could not be read, with its line
};

// The escapes the tables may hold (groff_char(7)) and the characters they print. Any other
// escape is a fault: the test would have to guess what it prints.
constexpr std::array<std::pair<std::string_view, char>, 6> escapes{{
    {"\\-", '-'},
    {"\\e", '\\'},
    {"\\(aq", '\''},
    {"\\(ga", '`'},
    {"\\[aq]", '\''},
    {"\\[ga]", '`'},
}};

std::optional<std::string> unescaped(std::string_view text) {
  std::string plain;
  while (!text.empty()) {
    if (text.front() != '\\') {
      plain.push_back(text.front());
      text.remove_prefix(1);
      continue;
    }
    const auto* escape = std::find_if(escapes.begin(), escapes.end(), [text](const auto& entry) {
      return text.starts_with(entry.first);
    });
    if (escape == escapes.end()) {
      return std::nullopt;
    }
    plain.push_back(escape->second);
    text.remove_prefix(escape->first.size());
  }
  return plain;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t end = 0; (end = text.find(separator)) != std::string_view::npos;) {
    parts.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  parts.push_back(text);
  return parts;
}

struct Line {
  std::size_t number = 0;  // in the page, from 1
  std::string text;
};

std::string at_line(std::size_t number) {
  return "line " + std::to_string(number) + ": ";
}

// The lines between the KEYS heading and the next heading.
std::vector<Line> keys_section(const std::string& path, std::vector<std::string>& faults) {
  std::ifstream page(path);
  if (!page) {
    faults.push_back("cannot open " + path);
  }
  std::vector<Line> section;
  bool inside = false;
  std::size_t number = 0;
  for (std::string text; std::getline(page, text);) {
    ++number;
    if (text.starts_with(".SH")) {
      if (inside) {
        break;
      }
      inside = text == ".SH KEYS";
    } else if (inside) {
      section.push_back({.number = number, .text = text});
    }
  }
  return section;
}

// One table as tbl(1) reads it: the options line (ending in ;), which may name the tab
// character, the format lines up to the one ending in ., and then the rows, the first of them
// the header; a line of _ or = alone is a rule.
Table read_table(const std::vector<Line>& lines, std::vector<std::string>& faults) {
  Table table;
  auto line = lines.begin();
  char tab = '\t';
  if (line != lines.end() && line->text.ends_with(';')) {
    if (const std::size_t at = line->text.find("tab("); at != std::string::npos) {
      if (at + 6 > line->text.size() || line->text[at + 5] != ')') {
        faults.push_back(at_line(line->number) + "a tab option of more than one character");
      } else {
        tab = line->text[at + 4];
      }
    }
    ++line;
  }
  line = std::find_if(line, lines.end(),
                      [](const Line& format) { return format.text.ends_with('.'); });
  if (line == lines.end()) {
    faults.emplace_back("a table without its format");
    return table;
  }
  for (++line; line != lines.end(); ++line) {
    if (line->text == "_" || line->text == "=") {
      continue;
    }
    if (line->text.starts_with('.') || line->text.starts_with('\'')) {
      faults.push_back(at_line(line->number) + "a request inside a table: " + line->text);
      continue;
    }
    Row row{.line = line->number, .cells = {}};
    for (const std::string_view cell : split(line->text, tab)) {
      const std::optional<std::string> plain = unescaped(cell);
      if (!plain) {
        faults.push_back(at_line(line->number) + "an escape this test cannot read: " + line->text);
      }
      row.cells.push_back(plain.value_or(""));
    }
    if (table.header.empty()) {
      table.header = row.cells;
    } else {
      table.rows.push_back(row);
    }
  }
  return table;
}

// The tables of the KEYS section, each between .TS and .TE.
Tables keys_tables(const std::string& path) {
  Tables found;
  const std::vector<Line> section = keys_section(path, found.faults);
  for (auto line = section.begin(); line != section.end(); ++line) {
    if (line->text != ".TS") {
      continue;
    }
    const auto end =
        std::find_if(line, section.end(), [](const Line& each) { return each.text == ".TE"; });
    if (end == section.end()) {
      found.faults.push_back(at_line(line->number) + "a table without .TE");
      break;
    }
    found.tables.push_back(read_table({line + 1, end}, found.faults));
    line = end;
  }
  return found;
}

// ---------------------------------------------------------------------------------------------
// The rows' meaning: a single number is a character's code, 0,n is 0 followed by n, - is no key
// press (as the page says above the tables)

std::optional<int> number_of(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 0) {
    return std::nullopt;
  }
  return value;
}

std::optional<Codes> codes_of_cell(std::string_view cell) {
  if (cell == "-") {
    return Codes{};
  }
  const std::size_t comma = cell.find(',');
  if (comma == std::string_view::npos) {
    const std::optional<int> code = number_of(cell);
    return code && *code != 0 ? std::optional(Codes{*code}) : std::nullopt;
  }
  const std::optional<int> second = number_of(cell.substr(comma + 1));
  if (cell.substr(0, comma) != "0" || !second || *second == 0) {
    return std::nullopt;
  }
  return Codes{0, *second};
}

// The names the page gives the keys that have a name of their own.
constexpr std::array<std::pair<std::string_view, KeyName>, 32> page_key_names{{
    {"Escape", KeyName::escape},
    {"Enter", KeyName::enter},
    {"Tab", KeyName::tab},
    {"Backspace", KeyName::backspace},
    {"F1", KeyName::f1},
    {"F2", KeyName::f2},
    {"F3", KeyName::f3},
    {"F4", KeyName::f4},
    {"F5", KeyName::f5},
    {"F6", KeyName::f6},
    {"F7", KeyName::f7},
    {"F8", KeyName::f8},
    {"F9", KeyName::f9},
    {"F10", KeyName::f10},
    {"F11", KeyName::f11},
    {"F12", KeyName::f12},
    {"Home", KeyName::home},
    {"Up", KeyName::up},
    {"PgUp", KeyName::page_up},
    {"Left", KeyName::left},
    {"keypad 5", KeyName::center},
    {"Right", KeyName::right},
    {"End", KeyName::end},
    {"Down", KeyName::down},
    {"PgDn", KeyName::page_down},
    {"Insert", KeyName::insert},
    {"Delete", KeyName::del},
    {"keypad /", KeyName::keypad_divide},
    {"keypad *", KeyName::keypad_multiply},
    {"keypad -", KeyName::keypad_minus},
    {"keypad +", KeyName::keypad_plus},
    {"keypad Enter", KeyName::keypad_enter},
}};

// A row of the first table: a key with a name, and its codes alone, with Shift, Ctrl and Alt.
struct NamedRow {
  std::size_t line = 0;
  KeyName key = KeyName::character;
  std::array<Codes, 4> codes{};
};

const std::vector<std::string> named_header{"key", "alone", "Shift", "Ctrl", "Alt"};
constexpr std::array<Modifiers, 4> column_modifiers{Modifiers{}, Modifier::shift, Modifier::ctrl,
                                                    Modifier::alt};

// A key of the US main block with Ctrl or Alt, from a row of the second table.
struct CharacterCell {
  std::size_t line = 0;
  Modifier with = Modifier::ctrl;
  char32_t key = 0;
  Codes codes;
};

const std::vector<std::string> character_header{"with", "keys", "codes"};

// The keys of a cell of the second table: characters apart, or "x to y" for all from x to y.
std::optional<std::vector<char32_t>> keys_of_cell(std::string_view cell) {
  const std::vector<std::string_view> words = split(cell, ' ');
  std::vector<char32_t> keys;
  if (words.size() == 3 && words[1] == "to" && words[0].size() == 1 && words[2].size() == 1) {
    for (char key = words[0][0]; key <= words[2][0]; ++key) {
      keys.push_back(static_cast<char32_t>(key));
    }
  } else {
    for (const std::string_view word : words) {
      if (word.size() != 1) {
        return std::nullopt;
      }
      keys.push_back(static_cast<char32_t>(word[0]));
    }
  }
  return keys.empty() ? std::nullopt : std::optional(keys);
}

// The codes of a cell of the second table, one for each key: a code, or "a to b" for the codes
// from a to b, each in the form of the first table's cells.
std::optional<std::vector<Codes>> code_run_of_cell(std::string_view cell) {
  const std::size_t to = cell.find(" to ");
  const std::optional<Codes> first = codes_of_cell(cell.substr(0, to));
  if (!first || first->empty()) {
    return std::nullopt;
  }
  if (to == std::string_view::npos) {
    return std::vector<Codes>{*first};
  }
  const std::optional<Codes> last = codes_of_cell(cell.substr(to + 4));
  if (!last || last->size() != first->size() || last->back() <= first->back()) {
    return std::nullopt;
  }
  std::vector<Codes> run;
  for (int code = first->back(); code <= last->back(); ++code) {
    Codes codes = *first;
    codes.back() = code;
    run.push_back(codes);
  }
  return run;
}

struct KeysTables {
  std::vector<NamedRow> named;
  std::vector<CharacterCell> characters;
  std::vector<std::string> faults;
};

std::string at_row(const Row& row, std::string_view what) {
  return at_line(row.line) + std::string(what);
}

std::vector<NamedRow> named_rows(const Table& table, std::vector<std::string>& faults) {
  if (table.header != named_header) {
    faults.emplace_back("the first table's header is not key, alone, Shift, Ctrl, Alt");
  }
  std::vector<NamedRow> rows;
  for (const Row& row : table.rows) {
    if (row.cells.size() != named_header.size()) {
      faults.push_back(at_row(row, "not five cells"));
      continue;
    }
    const auto* name =
        std::find_if(page_key_names.begin(), page_key_names.end(),
                     [&row](const auto& entry) { return entry.first == row.cells[0]; });
    if (name == page_key_names.end()) {
      faults.push_back(at_row(row, "no key is named " + row.cells[0]));
      continue;
    }
    NamedRow parsed{.line = row.line, .key = name->second, .codes = {}};
    for (std::size_t column = 0; column < parsed.codes.size(); ++column) {
      const std::optional<Codes> codes = codes_of_cell(row.cells[column + 1]);
      if (!codes) {
        faults.push_back(at_row(row, "no codes in \"" + row.cells[column + 1] + "\""));
      }
      parsed.codes.at(column) = codes.value_or(Codes{});
    }
    rows.push_back(parsed);
  }
  return rows;
}

std::vector<CharacterCell> character_cells(const Table& table, std::vector<std::string>& faults) {
  if (table.header != character_header) {
    faults.emplace_back("the second table's header is not with, keys, codes");
  }
  std::vector<CharacterCell> cells;
  for (const Row& row : table.rows) {
    if (row.cells.size() != character_header.size()) {
      faults.push_back(at_row(row, "not three cells"));
      continue;
    }
    const std::string& with = row.cells[0];
    const std::optional<std::vector<char32_t>> keys = keys_of_cell(row.cells[1]);
    const std::optional<std::vector<Codes>> codes = code_run_of_cell(row.cells[2]);
    if ((with != "Ctrl" && with != "Alt") || !keys || !codes || keys->size() != codes->size()) {
      faults.push_back(at_row(row, "not Ctrl or Alt, keys, and a code for each key"));
      continue;
    }
    const Modifier modifier = with == "Alt" ? Modifier::alt : Modifier::ctrl;
    for (std::size_t index = 0; index < keys->size(); ++index) {
      cells.push_back(
          {.line = row.line, .with = modifier, .key = keys->at(index), .codes = codes->at(index)});
    }
  }
  return cells;
}

KeysTables read_keys_tables() {
  Tables tables = keys_tables(MANUAL_PAGE_PATH);
  KeysTables read{.named = {}, .characters = {}, .faults = std::move(tables.faults)};
  if (tables.tables.size() != 2) {
    read.faults.push_back("KEYS has " + std::to_string(tables.tables.size()) +
                          " tables, not the named keys' and the main block's");
    return read;
  }
  read.named = named_rows(tables.tables[0], read.faults);
  read.characters = character_cells(tables.tables[1], read.faults);
  return read;
}

// ---------------------------------------------------------------------------------------------
// Reading the keys

// The codes the page gives `row`'s key with `modifiers`: those of the column of the modifier that
// wins, Alt over Ctrl and Ctrl over Shift.
const Codes& winning_codes(const NamedRow& row, Modifiers modifiers) {
  if (modifiers.has(Modifier::alt)) {
    return row.codes[3];
  }
  if (modifiers.has(Modifier::ctrl)) {
    return row.codes[2];
  }
  return modifiers.has(Modifier::shift) ? row.codes[1] : row.codes[0];
}

// Every combination of Shift, Ctrl and Alt.
std::vector<Modifiers> all_modifiers() {
  std::vector<Modifiers> all;
  for (std::uint32_t bits = 0; bits < 8; ++bits) {
    all.push_back(Modifiers::from_parameter(bits + 1));
  }
  return all;
}

// The combinations a cell of the second table stands for: its modifier, with Shift or not (which
// changes nothing), and for Alt with Ctrl or not (which Alt wins over).
std::vector<Modifiers> cell_modifiers(const CharacterCell& cell) {
  std::vector<Modifiers> all;
  for (const Modifiers modifiers : all_modifiers()) {
    const bool alt = modifiers.has(Modifier::alt);
    if (modifiers.has(cell.with) && (cell.with == Modifier::alt || !alt)) {
      all.push_back(modifiers);
    }
  }
  return all;
}

struct Sent {
  Family family;
  Bytes bytes;
};

// The key as each terminal family sends it, those that can.
std::vector<Sent> sent_by_terminals(const Key& key) {
  std::vector<Sent> sent;
  for (const Family family : demo::test::all_families) {
    if (const std::optional<Bytes> bytes = demo::test::encode(key, family)) {
      sent.push_back({.family = family, .bytes = *bytes});
    }
  }
  return sent;
}

Codes codes_read(const Bytes& bytes) {
  demo::test::KeyReader reader;
  reader.arrive(bytes);
  reader.wait();
  return reader.codes();
}

std::string printed(const Bytes& bytes) {
  return testing::PrintToString(bytes);
}

// Expects `key` to read as `codes` in each form a terminal sends it in, and, where `sent_by_one`,
// that one terminal family at least sends it.
void expect_read_as(const Key& key, const Codes& codes, bool sent_by_one) {
  SCOPED_TRACE(demo::test::describe(key));
  const std::vector<Sent> sent = sent_by_terminals(key);
  if (sent_by_one) {
    EXPECT_FALSE(sent.empty()) << "no terminal family sends this key";
  }
  for (const Sent& form : sent) {
    EXPECT_EQ(codes_read(form.bytes), codes)
        << demo::test::family_name(form.family) << " sends " << printed(form.bytes);
  }
}

std::string describe_line(std::size_t line) {
  return "docs/number-demo.1, line " + std::to_string(line);
}

void expect_readable(const KeysTables& tables) {
  for (const std::string& fault : tables.faults) {
    ADD_FAILURE() << "docs/number-demo.1, KEYS: " << fault;
  }
}

TEST(ManualPageKeysTest, EachKeyOfTheNamedKeysTableReadsAsItsRowSays) {
  const KeysTables tables = read_keys_tables();
  expect_readable(tables);
  // The page gives every key that has a name, once.
  for (auto name = static_cast<unsigned>(KeyName::escape);
       name <= static_cast<unsigned>(KeyName::keypad_enter); ++name) {
    const auto rows = std::count_if(
        tables.named.begin(), tables.named.end(),
        [name](const NamedRow& row) { return row.key == static_cast<KeyName>(name); });
    EXPECT_EQ(rows, 1) << "rows of the key named " << name;
  }
  for (const NamedRow& row : tables.named) {
    SCOPED_TRACE(describe_line(row.line));
    for (const Modifiers modifiers : all_modifiers()) {
      const bool column = std::find(column_modifiers.begin(), column_modifiers.end(), modifiers) !=
                          column_modifiers.end();
      expect_read_as(demo::named_key(row.key, modifiers), winning_codes(row, modifiers), column);
    }
  }
}

TEST(ManualPageKeysTest, CtrlAndAltWithEachKeyOfTheMainBlockReadAsTheTableSays) {
  const KeysTables tables = read_keys_tables();
  expect_readable(tables);
  // Alt with every key of the US main block is given, once.
  for (std::size_t index = 0; index < demo::test::encoding::us_pairs.size(); index += 2) {
    const auto key = static_cast<char32_t>(demo::test::encoding::us_pairs[index]);
    const auto cells = std::count_if(
        tables.characters.begin(), tables.characters.end(),
        [key](const CharacterCell& cell) { return cell.key == key && cell.with == Modifier::alt; });
    EXPECT_EQ(cells, 1) << "Alt cells of the key " << static_cast<char>(key);
  }
  // Ctrl with each key the BIOS gives a Ctrl code (its INT 16h tables: the letters, 2, 6, -, [,
  // ] and \), once.
  for (const char key : std::string_view("abcdefghijklmnopqrstuvwxyz26-[]\\")) {
    const auto cells = std::count_if(
        tables.characters.begin(), tables.characters.end(), [key](const CharacterCell& cell) {
          return cell.key == static_cast<char32_t>(key) && cell.with == Modifier::ctrl;
        });
    EXPECT_EQ(cells, 1) << "Ctrl cells of the key " << key;
  }
  for (const CharacterCell& cell : tables.characters) {
    SCOPED_TRACE(describe_line(cell.line));
    const Key key = demo::character_key(cell.key, cell.with);
    EXPECT_EQ(demo::canonical(key), key) << "a key of the main block is named by its unshifted "
                                            "character";
    for (const Modifiers modifiers : cell_modifiers(cell)) {
      expect_read_as(demo::character_key(cell.key, modifiers), cell.codes,
                     modifiers == Modifiers(cell.with));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The built programs

struct Sample {
  std::size_t line = 0;
  Key key;
  Codes codes;
};

// One key of each row, taking the columns of the first table and the keys of the second's rows
// in turn, and each press that is no key.
std::vector<Sample> samples(const KeysTables& tables) {
  std::vector<Sample> chosen;
  for (std::size_t index = 0; index < tables.named.size(); ++index) {
    const NamedRow& row = tables.named[index];
    for (std::size_t column = 0; column < column_modifiers.size(); ++column) {
      if (column == index % column_modifiers.size() || row.codes.at(column).empty()) {
        chosen.push_back({.line = row.line,
                          .key = demo::named_key(row.key, column_modifiers.at(column)),
                          .codes = row.codes.at(column)});
      }
    }
  }
  std::vector<std::vector<CharacterCell>> rows;
  for (const CharacterCell& cell : tables.characters) {
    if (rows.empty() || rows.back().front().line != cell.line) {
      rows.emplace_back();
    }
    rows.back().push_back(cell);
  }
  for (std::size_t index = 0; index < rows.size(); ++index) {
    const CharacterCell& cell = rows[index].at(index % rows[index].size());
    chosen.push_back(
        {.line = cell.line, .key = demo::character_key(cell.key, cell.with), .codes = cell.codes});
  }
  return chosen;
}

std::string lines_of(const Codes& codes) {
  std::ostringstream out;
  for (const int code : codes) {
    out << code << '\n';
  }
  return out.str();
}

TEST(ManualPageKeysTest, TheBuiltProgramsReadOneKeyOfEachRowAsThePageSays) {
  const KeysTables tables = read_keys_tables();
  expect_readable(tables);
  std::size_t turn = 0;
  for (const Sample& sample : samples(tables)) {
    SCOPED_TRACE(describe_line(sample.line));
    SCOPED_TRACE(demo::test::describe(sample.key));
    const std::vector<Sent> sent = sent_by_terminals(sample.key);
    ASSERT_FALSE(sent.empty());
    const Sent& form = sent.at(turn++ % sent.size());
    SCOPED_TRACE(std::string(demo::test::family_name(form.family)) + " sends " +
                 printed(form.bytes));
    // A press that is no key leaves the program waiting: q, typed after it, is the key.
    const Bytes typed = sample.codes.empty() ? form.bytes + "q" : form.bytes;
    const Codes codes = sample.codes.empty() ? Codes{'q'} : sample.codes;
    {
      demo_test::Demo demo;
      ASSERT_TRUE(demo.wait_until_reading());
      demo.type(typed);
      EXPECT_EQ(demo.exit_status(), codes.front() % 256) << "number-demo's exit status";
    }
    {
      demo_test::Demo demo({.program = READ_KEY_TWICE_PATH, .output = demo_test::Output::file});
      ASSERT_TRUE(demo.wait_until_reading());
      demo.type(typed);
      EXPECT_EQ(demo.exit_status(), 0);
      EXPECT_EQ(demo.output_file(), lines_of(codes)) << "the codes read_key() returned";
    }
  }
}

}  // namespace
