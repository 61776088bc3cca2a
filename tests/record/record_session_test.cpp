// The record's session against a second thread: the ending watch
// (platform/endings.h) finishes the record on a thread of its own while the
// frame code may still be in one of the session's calls.
#include "record/record_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

std::promise<void> showing;
std::shared_future<void> letGo;

// Held as a message box holds the frame code (Windows), until let go of.
void ShowAndWait(const std::string&) {
  showing.set_value();
  letGo.wait();
}

// The frame code is in the middle of telling the player that a save failed;
// the watch's FinishRecord waits for it rather than working on the session
// beside it.
TEST(RecordSessionTest, AFinishFromAnotherThreadWaitsForTheCallInProgress) {
  const testfiles::TempFolder folder;
  RecordSession session;
  session.recordPath = folder / "SCORE";
  ASSERT_EQ(OpenRecord(session, ShowAndWait), RecordOpening::Open);
  StartRecord(session);
  fs::create_directory(session.recordPath);  // where every save now fails
  SaveIfKept(session);
  session.saver.Flush();

  showing = {};
  std::promise<void> release;
  letGo = release.get_future().share();
  std::thread frame([&] { TellSaveProblemsOnceAnswered(session); });
  showing.get_future().wait();
  std::atomic<bool> finished{false};
  std::thread watch([&] {
    FinishRecord(session, nullptr);
    finished = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(finished) << "FinishRecord ran beside the frame code's call";
  release.set_value();
  frame.join();
  watch.join();
  EXPECT_TRUE(finished);
}

}  // namespace
