/*
 * Tests CodeList.Allocate's choice of codes, as a table driven by source, trim and prefix. They
 * cover how fallback codes shorten their base as the counter grows, the error once a base is used
 * up, and case-blind Contains.
 */
#include <gtest/gtest.h>

#include <set>

#include "base/base.h"
#include "inbound/code_list.h"

namespace puentia::inbound {
namespace {

TEST(CodeList, GivesTheCodesOfEachCaller) {
  struct Case {
    const char* name;
    bool trim;
    std::size_t prefix;
    std::vector<std::string> sources;
    std::vector<std::string> codes;
  };
  // Traced for the subjects case: "MATERIALES" cuts to the taken "MATE", so it gets base "MAT"
  // plus 1. "MATES" gets the next counter, 2. "Mate" folds to the taken "mate" and shares the
  // counter of base "mat", giving "Mat3".
  const std::vector<Case> cases = {
      {"subjects",
       false,
       3,
       {"MATEMATICAS", "MATERIALES", "MATES", "Mate"},
       {"MATE", "MAT1", "MAT2", "Mat3"}},
      {"rooms",
       true,
       2,
       {"AULA 1", "AULA 2", "AULA 3", "LAB A", "LAB B"},
       {"AULA", "AU1", "AU2", "LAB", "LA1"}},
      {"groups", true, 3, {"1ESOA", "1ESOB", "1ESOC"}, {"1ESO", "1ES1", "1ES2"}},
      {"groups with blanks",
       true,
       3,
       {"1ESO A", "1ESO B", "1ESO C", "2B"},
       {"1ESO", "1ES1", "1ES2", "2B"}},
      {"empty sources", true, 3, {"", "", ""}, {"", "1", "2"}},
      // The subjects' cut keeps its blank, but a table gives "ABC " back as "ABC": the two
      // codes would be one once stored.
      {"subject cut keeps its blank, unique as stored",
       false,
       3,
       {"ABC DEF", "ABC"},
       {"ABC ", "ABC1"}},
      {"the same the other way round", false, 3, {"ABC", "ABC DEF"}, {"ABC", "ABC1"}},
      {"room cut is trimmed", true, 2, {"ABC DEF", "ABC"}, {"ABC", "AB1"}},
      {"short source", true, 3, {"2B", "2B"}, {"2B", "2B1"}},
      {"accented letters fold",
       false,
       3,
       {"\xD1"
        "AND\xDA",
        "\xF1"
        "and\xFA"},
       {"\xD1"
        "AND",
        "\xF1"
        "an1"}},
      {"a counter code taken by a source",
       false,
       3,
       {"MATE", "MAT1", "MATES"},
       {"MATE", "MAT1", "MAT2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodeList list;
    std::vector<std::string> codes;
    for (const std::string& source : c.sources)
      codes.push_back(list.Allocate(source, c.trim, c.prefix, {"AULAS", 1, "AULAT.ABREV"}));
    EXPECT_EQ(codes, c.codes);
  }
}

TEST(CodeList, CodesStayWithinFourCharactersAndUnique) {
  struct Case {
    const char* name;
    std::size_t prefix;
    std::string stem;
    int count;
    std::vector<std::pair<int, std::string>> expected;  // position -> code
  };
  // Counter 10 is two characters, so the base keeps min(3, 4 − 2) = 2 and gives "1E10". Counter
  // 100 keeps 1 and gives "1100".
  const std::vector<Case> cases = {
      {"eleven groups", 3, "1ESO", 11, {{0, "1ESO"}, {9, "1ES9"}, {10, "1E10"}}},
      {"many groups", 3, "1ESO", 120, {{99, "1E99"}, {100, "1100"}, {119, "1119"}}},
      {"many rooms", 2, "AULA", 120, {{99, "AU99"}, {100, "A100"}, {101, "A101"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodeList list;
    std::vector<std::string> codes;
    std::set<std::string> seen;
    for (int i = 0; i < c.count; ++i) {
      codes.push_back(list.Allocate(c.stem + std::to_string(i), true, c.prefix,
                                    {"GRUPOS", 1, "GRUPOST.ABREV"}));
      EXPECT_LE(codes.back().size(), 4u);
      EXPECT_TRUE(seen.insert(codes.back()).second) << codes.back();
    }
    for (const auto& [position, code] : c.expected) EXPECT_EQ(codes[position], code);
  }
}

// Base "1ES" can make at most 1 + 9 + 90 + 900 + 9000 codes. From counter 1000 up no base
// character is kept, so some codes repeat earlier ones (counter 1100 gives "1100", already made
// from 100) and are skipped. That is why the check is only above 9000.
TEST(CodeList, OneCrowdedBaseRunsOutWithAClearError) {
  // Thousands of groups named alike: every code stays unique and fits, until none is left.
  CodeList list;
  std::set<std::string> seen;
  std::string error;
  // Each call gives the row i + 1, and each success adds one code. So the failing row is
  // seen.size() + 1, as the expected message says.
  for (int i = 0; i < 20'000 && error.empty(); ++i) {
    try {
      const std::string code = list.Allocate(
          "1ESO", true, 3, {"GRUPOS", static_cast<std::size_t>(i + 1), "GRUPOST.ABREV"});
      ASSERT_LE(code.size(), 4u);
      ASSERT_TRUE(seen.insert(code).second) << code;
    } catch (const Error& e) {
      error = e.what();
    }
  }
  EXPECT_GT(seen.size(), 9'000u);
  // The message names the list, the row, the value and the way out.
  EXPECT_NE(error.find("No queda ningún código libre de cuatro caracteres para \"1ESO\", de la "
                       "fila " +
                       Miles(seen.size() + 1) +
                       " de GRUPOS (GRUPOST.ABREV): ya se "
                       "han dado todos los que se forman con su principio \"1ES\" y un número. "
                       "Cambie en el documento los valores de GRUPOS que empiezan así"),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("No se ha cambiado ninguna tabla."), std::string::npos) << error;
}

TEST(CodeList, ContainsIgnoresCase) {
  CodeList list;
  list.Allocate("Aula", true, 2, {"AULAS", 1, "AULAT.ABREV"});
  EXPECT_TRUE(list.Contains("AULA"));
  EXPECT_TRUE(list.Contains("aula"));
  // Keys are compared whole, so a shorter prefix of a given code is not contained.
  EXPECT_FALSE(list.Contains("AUL"));
}

}  // namespace
}  // namespace puentia::inbound
