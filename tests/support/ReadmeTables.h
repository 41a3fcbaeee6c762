#pragma once

// The tables of a README section as cells, for tests that hold the README to what the
// program does.

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zx81::test {

inline std::string trimSpaces(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The text between the first and the last backtick, or nothing when there are none.
inline std::optional<std::string> codeSpan(const std::string& cell) {
  const auto open = cell.find('`');
  const auto close = cell.rfind('`');
  if (open == std::string::npos || close == open) return std::nullopt;
  return cell.substr(open + 1, close - open - 1);
}

// The body rows of the first table in the README's "## section" whose header row starts
// with header; no rows when there is no such section or table.
inline std::vector<std::vector<std::string>> readmeTable(const std::string& readmePath,
                                                         const std::string& section,
                                                         const std::string& header) {
  std::ifstream in(readmePath);
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string readme = whole.str();
  const auto start = readme.find("\n## " + section + "\n");
  if (start == std::string::npos) return {};
  const auto end = readme.find("\n## ", start + 1);
  std::istringstream lines(readme.substr(start, end - start));
  std::vector<std::vector<std::string>> rows;
  bool inTable = false;
  for (std::string line; std::getline(lines, line);) {
    if (!inTable) {
      inTable = line.rfind(header, 0) == 0;
      if (inTable) std::getline(lines, line);  // the |---| row
      continue;
    }
    if (line.empty() || line[0] != '|') break;
    std::vector<std::string> cells;
    std::size_t from = 1;
    for (std::size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1) {
      cells.push_back(trimSpaces(line.substr(from, bar - from)));
    }
    rows.push_back(cells);
  }
  return rows;
}

}  // namespace zx81::test
