#include "main/frame.h"

#include <climits>

#include "game/player.h"
#include "game/result.h"
#include "game/title.h"
#include "kit/kit.h"
#include "main/font_plan.h"
#include "platform/endings.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/locks.h"
#include "platform/text.h"

namespace {

constexpr const char* kFace = "正調祥南行書体P";

// Each problem is told once a run, however often it happens.
void TellOnce(Game& game, const std::string& problem) {
  if (game.told.insert(problem).second) {
    platform::Complain(problem);
  }
}

void DealLevel(GameState& g) {
  g.params = kLevelParams[g.level];
  DealDots(g.dots, g.params);
}

// The save itself happens beside the frame loop; a save that fails loses
// that update only, and the next save tries again.
void SaveTheRecord(Game& game) {
  if (game.keepRecord) {
    game.saver.Save();
  }
}

// A record that is not being kept is also shown to the player, once a run:
// where the game runs without a console (Windows) nobody would see it
// otherwise. A record folder that was not there at the start is no news: the
// game keeps no record there on purpose.
void TellRecordProblem(Game& game, const std::string& problem) {
  if (!game.told.insert(problem).second) {
    return;
  }
  platform::Complain(problem);
  if (!game.shownRecordProblem && game.hadRecordFolder) {
    game.shownRecordProblem = true;
    ShowProblem(problem.c_str());
  }
}

void TellWhySavesFailed(Game& game) {
  for (const std::string& problem : game.saver.TakeProblems()) {
    TellRecordProblem(game, "the record was not saved: " + problem);
  }
}

// While the last save is finished, a second request to end is not made to
// wait for a disk that may hold it for long: it ends the game at once.
class SecondEndingEndsAtOnce {
 public:
  explicit SecondEndingEndsAtOnce(RecordWriter& saver) : on_(saver.Busy()) {
    if (on_) {
      platform::EndAtOnceOnSignal(
          "the last play was not saved (ended while it was being written)",
          "the last play was saved (ended while the disk was still syncing its folder)");
    }
  }
  ~SecondEndingEndsAtOnce() {
    if (on_) {
      platform::StopEndingAtOnce();
    }
  }
  SecondEndingEndsAtOnce(const SecondEndingEndsAtOnce&) = delete;
  SecondEndingEndsAtOnce& operator=(const SecondEndingEndsAtOnce&) = delete;

 private:
  const bool on_;
};

void ReleaseLocks(Game& game) {
  platform::ReleaseFolderLock(game.recordFolderLock);
  if (game.holdsSingleCopyLock) {
    platform::ReleaseSingleCopyLock();
    game.holdsSingleCopyLock = false;
  }
}

// One copy per user, and one per record folder. A lock that cannot be made
// does not stop the game: it plays on and says so. A record folder that is
// not there has no record to share.
bool TakeLocks(Game& game) {
  std::string problem;
  if (!game.singleCopyLock.empty()) {
    switch (platform::TakeSingleCopyLock(game.singleCopyLock, problem)) {
      case platform::LockResult::Taken:
        game.holdsSingleCopyLock = true;
        break;
      case platform::LockResult::HeldByOther:
        // The first copy may show no window any more: it can be finishing a
        // save the disk holds up.
        TellOnce(game,
                 "another copy of the game is running (or finishing its last save), so "
                 "this one ends");
        return false;
      case platform::LockResult::Unavailable:
        TellOnce(game, problem + "; playing without the check for a second copy");
        break;
    }
  }
  const std::filesystem::path folder = game.recordPath.parent_path();
  std::error_code error;
  game.hadRecordFolder = std::filesystem::is_directory(folder.empty() ? "." : folder, error);
  if (!game.keepRecord || !game.hadRecordFolder) {
    return true;
  }
  // In a folder someone else can change, a link planted under the record's
  // name would have the save overwrite whatever it points at. The folder's
  // real path is used from here on: a link on the way could change.
  std::filesystem::path realFolder;
  if (!platform::IsFolderOnlyThisUserControls(folder, problem, &realFolder)) {
    game.keepRecord = false;
    TellOnce(game, problem + ", so this run neither reads nor saves the record there");
    return true;
  }
  game.recordPath = realFolder / game.recordPath.filename();
  problem.clear();
  game.recordFolderLock = platform::LockFolder(realFolder, problem);
  switch (game.recordFolderLock.result) {
    case platform::LockResult::Taken:
      platform::RemoveLeftoverTemporaries(game.recordPath);  // of saves cut short by a kill
      return true;
    case platform::LockResult::HeldByOther:
      // Whoever holds it may be no copy of the game at all: any program
      // (a backup, a scanner, another user) can hold the folder open.
      TellOnce(game, "another copy of the game (or another program) is using the record folder " +
                         platform::Utf8Of(realFolder) + ", so this one ends");
      ReleaseLocks(game);
      return false;
    case platform::LockResult::Unavailable:
      TellOnce(game, problem + "; playing without the check for a second copy on this record");
      return true;
  }
  return true;
}

void PlayFrame(Game& game) {
  GameState& g = game.state;
  DifficultyKeys(g);
  PlayerStep(g);
  const PlayerTarget player = PlayerAsTarget(g);
  if (!StepDots(g.dots, g.params, g.dotImage, &player)) {
    ScoreStep(g);
    return;
  }
  EndPlay(game);
  // The result screen's first frame: no retry can be asked for in it.
  ResultFrame(g);
}

void ResultPhaseFrame(Game& game) {
  GameState& g = game.state;
  PlayerStep(g);
  StepDots(g.dots, g.params, g.dotImage, nullptr);
  if (ResultFrame(g)) {
    Retry(game);
  }
}

}  // namespace

Game::~Game() {
  saver.Stop();  // the writer may still be saving into the locked folder
  ReleaseLocks(*this);
}

SetUpOutcome SetUpGame(Game& game) {
  GameState& g = game.state;
  if (!TakeLocks(game)) {
    return SetUpOutcome::SecondCopy;
  }
  SetScreenMode(kFieldWidth, kFieldHeight, 32, 60);
  SetKitLogFile(false);
  SetWindowTitle("プルモッカ！");
  SetWindowIconResource(101);
  ChangeWindowMode(true);
  KitInit();
  if (KitFailed()) {
    return SetUpOutcome::Failed;
  }
  SelectBackBuffer();
  g.dotImage = LoadSprite(platform::Utf8Of(game.dataFolder / u8"image" / u8"赤点.png").c_str());
  if (KitFailed()) {
    return SetUpOutcome::Failed;  // one message: the other sprite is likely gone too
  }
  g.playerImage =
      LoadSprite(platform::Utf8Of(game.dataFolder / u8"image" / u8"プレイヤー.png").c_str());
  g.params = kAttractParams;
  DealDots(g.dots, g.params);
  SetFontPlan(GameFontPlan(game.dataFolder / u8"font"));
  g.Font[kTitleFont] = CreateFontToHandle(kFace, 80, 16, kit::kFontAntialiasedEdge);
  g.Font[kPromptFont] = CreateFontToHandle(kFace, 30, 10, kit::kFontAntialiasedEdge);
  g.Font[kMainFont] = CreateFontToHandle(kFace, 30, 2, kit::kFontAntialiasedEdge);
  g.Font[kSmallFont] = CreateFontToHandle(kFace, 20, 1, kit::kFontAntialiasedEdge);
  if (KitFailed()) {
    return SetUpOutcome::Failed;
  }
  PrepareResultTexts(g);
  auto record = std::make_unique<ScoreRecord>();
  const LoadResult loaded = game.keepRecord ? LoadRecord(*record, game.recordPath) : LoadResult{};
  if (loaded.status == RecordStatus::Unreadable) {
    game.keepRecord = false;
    TellRecordProblem(
        game, "the record cannot be read, so this run will not save it (" + loaded.problem + ")");
  }
  g.best = RecordedBest(*record);
  g.playNo = NextPlayNo(*record);
  g.prevBest = g.best;
  game.saver.Start(std::move(record), game.recordPath);
  return SetUpOutcome::Running;
}

void RunFrame(Game& game) {
  GameState& g = game.state;
  TellWhySavesFailed(game);
  switch (g.phase) {
    case Phase::Title:
      if (TitleFrame(g)) {
        StartFirstPlay(g);
      }
      break;
    case Phase::Play:
      PlayFrame(game);
      break;
    case Phase::Result:
      ResultPhaseFrame(game);
      break;
  }
}

bool GameStep(Game& game) {
  if (PresentFrame() != 0 || PumpWindowMessages() != 0 || ClearBackBuffer() != 0) {
    return false;
  }
  const Phase before = game.state.phase;
  RunFrame(game);
  ++game.steps;
  if (game.state.phase != before) {
    game.phaseChangedAt = game.steps;
  }
  return true;
}

bool LoopTurn(Game& game) {
  for (int steps = StepsDue(); steps != 0; --steps) {
    if (steps < 0 || !GameStep(game)) {
      return false;
    }
  }
  return true;
}

int RunGame(Game& game) {
  const SetUpOutcome outcome = SetUpGame(game);
  if (outcome == SetUpOutcome::SecondCopy) {
    return 0;  // a second copy ends without a window, having said why
  }
  if (outcome == SetUpOutcome::Running) {
    while (LoopTurn(game)) {
    }
  }
  EndGame(game);
  return outcome == SetUpOutcome::Failed ? 1 : 0;
}

void EndGame(Game& game) {
  TellWhySavesFailed(game);  // while the window can still show it
  // Closing right after a hit loses nothing: the last save is finished, but
  // with the window already gone, so that a disk holding the save does not
  // leave it frozen on its last frame.
  {
    const SecondEndingEndsAtOnce whileSaving(game.saver);
    KitEnd();
    game.saver.Stop();
  }
  TellWhySavesFailed(game);
  ReleaseLocks(game);
}

void FinishTheRecord(Game& game) {
  {
    const SecondEndingEndsAtOnce whileSaving(game.saver);
    game.saver.Stop();
  }
  TellWhySavesFailed(game);
}

void StartFirstPlay(GameState& g) {
  g.resultFade = 0;
  g.score = 0;
  DealLevel(g);
  g.phase = Phase::Play;
}

void EndPlay(Game& game) {
  GameState& g = game.state;
  g.prevBest = g.best;
  if (g.score > g.best) {
    g.best = g.score;
  }
  game.saver.RecordPlay(g.playNo, g.score);
  SaveTheRecord(game);
  g.phase = Phase::Result;
}

void Retry(Game& game) {
  GameState& g = game.state;
  g.resultFade = 0;
  g.score = 0;
  if (g.playNo < INT_MAX) {
    g.playNo += 1;
  }
  SaveTheRecord(game);
  DealLevel(g);
  g.phase = Phase::Play;
}
