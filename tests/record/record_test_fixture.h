// A fresh folder for the record in each test, for the record's tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "record/score_record.h"
#include "support/test_files.h"

class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override { path = folder / u8"SCORE.プルモッカ！"; }
  bool NoTempFileLeft() {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path() != path) return false;
    }
    return true;
  }

  const testfiles::TempFolder temp;
  const std::filesystem::path folder = temp.path();
  std::filesystem::path path;
  std::unique_ptr<ScoreRecord> record = std::make_unique<ScoreRecord>();
};

