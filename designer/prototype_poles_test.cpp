/*
 * Checks the prototype poles at three levels: against a reference file within a tolerance, against
 * worked values, and bit for bit where displays depend on the last digit. design_of builds the
 * input that the pole functions need, and computed_poles picks the function by family. The
 * remaining tests cover the table reader's position between designs and the faults raised by
 * orders above 8. Pole entries count from 1 throughout.
 */
#include "designer/prototype_poles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/test_console.h"

namespace {

FilterDesign design_of(int order, Real ripple_db, Integer family) {
  FilterDesign design;
  design.order = static_cast<Integer>(order);
  design.ripple_db = ripple_db;
  design.family = family;
  // Half the order, rounded up: order 5 has three entries, one real pole and two pairs. The pole
  // functions loop up to this count, so it has to agree with the order.
  design.pole_count = static_cast<Integer>((order + 1) / 2);
  return design;
}

// One row of the reference file, its fields in column order. Each row holds a single pole entry,
// not a whole design.
struct ReferencePole {
  std::string family;
  double ripple_db;
  int order;
  int entry;
  double re;
  double im;
};

std::vector<ReferencePole> reference_poles() {
  // REFERENCE_DIR has to be a string literal, since it is joined to the file name at compile time.
  // A file that cannot be opened gives an empty list, which the count in the test then catches.
  std::ifstream file(REFERENCE_DIR "/prototype-poles.tsv");
  std::vector<ReferencePole> poles;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#' || line.starts_with("family")) continue;
    std::istringstream fields(line);
    ReferencePole pole;
    // Fields split at white space, so family names must be single words such as chebyshev-3db-bw.
    fields >> pole.family >> pole.ripple_db >> pole.order >> pole.entry >> pole.re >> pole.im;
    poles.push_back(pole);
  }
  return poles;
}

// The names must match the file's first column; at() throws on one that is not here.
const std::map<std::string, Integer> family_codes = {
    {"butterworth", butterworth},
    {"chebyshev-ripple-bw", chebyshev_ripple_bw},
    {"chebyshev-3db-bw", chebyshev_3db_bw},
    {"bessel", bessel},
};

FilterDesign computed_poles(const ReferencePole& pole) {
  FilterDesign design =
      design_of(pole.order, static_cast<Real>(pole.ripple_db), family_codes.at(pole.family));
  if (design.family == bessel) {
    // A new reader for each row, so no row depends on where an earlier one left the table.
    DataReader table = bessel_table();
    bessel_poles(design, table);
  } else {
    butterworth_chebyshev_poles(design);
  }
  return design;
}

// Every family, every order 1 to 8, against an independent double-precision
// design of the same prototypes.
TEST(PrototypePoles, MatchReferenceForEveryFamilyAndOrder) {
  const std::vector<ReferencePole> poles = reference_poles();
  // Orders 1 to 8 have 1+1+2+2+3+3+4+4 = 20 entries, so 200 rows are ten sets of family and
  // ripple.
  ASSERT_EQ(poles.size(), 200U) << "reference table missing or short";
  for (const ReferencePole& pole : poles) {
    SCOPED_TRACE(pole.family + " Am=" + std::to_string(pole.ripple_db) +
                 " N=" + std::to_string(pole.order) + " entry " + std::to_string(pole.entry));
    const FilterDesign design = computed_poles(pole);
    // The limit scales with the pole's modulus, not with each part, because a real pole's
    // imaginary part is 0 and would leave no tolerance. 2E-6 is about 17 times the epsilon of a
    // 32-bit float.
    const double modulus = std::hypot(pole.re, pole.im);
    EXPECT_NEAR(design.pole_re[pole.entry], pole.re, 2E-6 * modulus);
    EXPECT_NEAR(design.pole_im[pole.entry], pole.im, 2E-6 * modulus);
  }
}

// The 32-bit values that the six- and seven-digit displays depend on.
TEST(PrototypePoles, ButterworthComesOutInExactFloats) {
  struct Case {
    int order;
    int entry;
    Real re;
    Real im;
  };
  // For N=2 the two parts differ in the last digits because the stored pi is a little large, which
  // raises the sine of pi/4 and lowers its cosine. The exact 0 of the real poles comes from the
  // final clean-up in butterworth_chebyshev_poles.
  const Case cases[] = {
      {1, 1, 1.0F, 0.0F},
      {2, 1, 0.70710683F, 0.70710671F},
      {3, 1, 1.0F, 0.0F},
      {3, 2, 0.50000006F, 0.8660254F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("N=" + std::to_string(c.order) + " entry " + std::to_string(c.entry));
    FilterDesign design = design_of(c.order, 0, butterworth);
    butterworth_chebyshev_poles(design);
    EXPECT_EQ(design.pole_re[c.entry], c.re);
    EXPECT_EQ(design.pole_im[c.entry], c.im);
  }
}

TEST(PrototypePoles, ChebyshevWorkedPairs) {
  struct Case {
    int order;
    Real ripple_db;
    Integer family;
    double re1, im1, re2, im2;
  };
  // At one order and ripple the two families differ only by the 3 dB frequency: 0.336870 /
  // 0.313595 = 1.0742 for N=4, and 0.626456 / 0.536586 = 1.1675 for N=3.
  const Case cases[] = {
      {4, 1, chebyshev_ripple_bw, 0.336870, 0.407329, 0.139536, 0.983379},
      {4, 1, chebyshev_3db_bw, 0.313595, 0.379186, 0.129895, 0.915436},
      {3, 0.5F, chebyshev_ripple_bw, 0.626456, 0, 0.313228, 1.02193},
      {3, 0.5F, chebyshev_3db_bw, 0.536586, 0, 0.268293, 0.875324},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("N=" + std::to_string(c.order) + " family " + std::to_string(c.family));
    FilterDesign design = design_of(c.order, c.ripple_db, c.family);
    butterworth_chebyshev_poles(design);
    EXPECT_NEAR(design.pole_re[1], c.re1, 1E-6);
    EXPECT_NEAR(design.pole_im[1], c.im1, 1E-6);
    EXPECT_NEAR(design.pole_re[2], c.re2, 1E-6);
    // A wider limit than the others, as 1.02193 is given to five decimals only.
    EXPECT_NEAR(design.pole_im[2], c.im2, 1E-5);
  }
}

// An answer below 1 to the bandwidth question still means the ripple band.
TEST(PrototypePoles, ChebyshevFamilyBelowTwoIsTheRippleBandwidth) {
  FilterDesign ripple = design_of(4, 1, chebyshev_ripple_bw);
  FilterDesign zero = design_of(4, 1, 0);
  butterworth_chebyshev_poles(ripple);
  butterworth_chebyshev_poles(zero);
  // Both designs take the same path through chebyshev_scale, so the arrays must be equal to the
  // last bit.
  EXPECT_EQ(zero.pole_re, ripple.pole_re);
  EXPECT_EQ(zero.pole_im, ripple.pole_im);
}

TEST(PrototypePoles, BesselTableIsReadFromItsStartByEveryDesign) {
  DataReader table = bessel_table();
  FilterDesign eighth = design_of(8, -1, bessel);
  bessel_poles(eighth, table);
  // Order 8 is the table's last row, so without the rewind the next design would start at the end
  // and stop with out_of_data.
  EXPECT_EQ(table.position, 0U);
  EXPECT_EQ(eighth.pole_re[4], .8928697F);
  EXPECT_EQ(eighth.pole_im[4], 1.998326F);

  FilterDesign first = design_of(1, -1, bessel);
  bessel_poles(first, table);
  EXPECT_EQ(first.pole_re[1], 1.0F);
  EXPECT_EQ(first.pole_im[1], 0.0F);
  EXPECT_EQ(table.position, 0U);
}

TEST(PrototypePoles, OrdersAboveEightStopBeforeLeavingTheTables) {
  FilterDesign butter = design_of(9, 0, butterworth);
  // Orders 9 and 10 need a fifth pole entry, one more than order 8 has, and the fault comes when
  // that entry is asked for.
  EXPECT_EQ(fault_of([&] { butterworth_chebyshev_poles(butter); }), Fault::subscript_out_of_range);

  FilterDesign cheby = design_of(10, 1, chebyshev_3db_bw);
  EXPECT_EQ(fault_of([&] { butterworth_chebyshev_poles(cheby); }), Fault::subscript_out_of_range);

  DataReader table = bessel_table();
  FilterDesign bess = design_of(9, -1, bessel);
  // The fault differs here because Bessel poles are stored only from the row of the matching
  // order. For order 9 the rows 1 to 8 are all passed over and the read after them runs out.
  EXPECT_EQ(fault_of([&] { bessel_poles(bess, table); }), Fault::out_of_data);
}

}  // namespace
