// Byte counts in the file-size style: units, rounding, the unit picked after rounding, and the
// locale's decimal separator.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "app/Settings/Storage/ByteCountText.h"

namespace kelvara {
namespace {

// Compares the text for a byte count with a table of expected strings, in US English and in
// German. Units grow in steps of 1000, and MB shows up to one decimal while GB and above show up
// to two. A second test checks that the default locale is used when none is passed.
struct Case {
  std::int64_t bytes;
  const char* english;
  const char* german;
};

TEST(StorageByteCount, FileStyleTable) {
  // A trailing zero is dropped, so 1.20 GB reads "1.2 GB", and 1.205 rounds up to 1.21. The
  // smallest 64-bit value has no positive counterpart in its type, so the sign cannot be removed
  // by plain negation.
  const Case cases[] = {
      {0, "Zero KB", "Zero KB"},
      {1, "1 byte", "1 byte"},
      {2, "2 bytes", "2 bytes"},
      {999, "999 bytes", "999 bytes"},
      {1000, "1 KB", "1 KB"},
      {1499, "1 KB", "1 KB"},
      {1500, "2 KB", "2 KB"},
      {4096, "4 KB", "4 KB"},
      {999'499, "999 KB", "999 KB"},
      // Rounded to 1000 KB: the next unit.
      {999'500, "1 MB", "1 MB"},
      {1'000'000, "1 MB", "1 MB"},
      {1'049'999, "1 MB", "1 MB"},
      {1'050'000, "1.1 MB", "1,1 MB"},
      {1'500'000, "1.5 MB", "1,5 MB"},
      {12'345'678, "12.3 MB", "12,3 MB"},
      {999'950'000, "1 GB", "1 GB"},
      {1'234'567'890, "1.23 GB", "1,23 GB"},
      {1'205'000'000, "1.21 GB", "1,21 GB"},
      {1'200'000'000, "1.2 GB", "1,2 GB"},
      {5'000'000'000, "5 GB", "5 GB"},
      {1'000'000'000'000, "1 TB", "1 TB"},
      {2'345'000'000'000'000, "2.35 PB", "2,35 PB"},
      {std::numeric_limits<std::int64_t>::max(), "9.22 EB", "9,22 EB"},
      {-1500, "-2 KB", "-2 KB"},
      {std::numeric_limits<std::int64_t>::min(), "-9.22 EB", "-9,22 EB"},
  };
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  const QLocale german(QLocale::German, QLocale::Germany);
  for (const auto& c : cases) {
    EXPECT_EQ(formatByteCountFileStyle(c.bytes, english).toStdString(), c.english) << c.bytes;
    EXPECT_EQ(formatByteCountFileStyle(c.bytes, german).toStdString(), c.german) << c.bytes;
  }
}

TEST(StorageByteCount, FollowsTheApplicationsLocale) {
  const QLocale before;
  // The default locale belongs to the whole process, so it is put back below for later tests.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(formatByteCountFileStyle(1'500'000).toStdString(), "1,5 MB");
  QLocale::setDefault(before);
  EXPECT_EQ(formatByteCountFileStyle(1'500'000, QLocale(QLocale::English)).toStdString(), "1.5 MB");
}

}  // namespace
}  // namespace kelvara
