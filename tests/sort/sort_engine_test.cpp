// The paged sort: sizing, order of the output with and without spilling, the work file's life,
// memory accounting and the result codes with the procedures they leave uncalled.
#include "sort/sort_engine.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/files/dos_fs.h"
#include "faultfs/fault_fs.h"
#include "platform/system/dos_memory.h"
#include "sort/sort_engine_test_hooks.h"

namespace {

namespace fs = std::filesystem;

// Despite the name, not every sort stays resident here: with 22-byte items 11 slots of 2,955 items
// hold 32,505, and one item more makes the engine spill.
constexpr int32_t AllResident = 1000000;  // above the cap: 11 slots of 65,024 bytes

// A budget that gives 3 slots of one 128-byte record each.
int32_t TinyBudget(int itemSize) { return 2 * itemSize + 2000 + 3 * SortRecordBytes; }

// The engine takes plain function pointers, so what they work on lives here.
int ItemSize = 0;
// SubmitAll reads this in order and the sort leaves it alone, so a test can run several sorts on
// the same input.
std::vector<std::string> Input;
// FetchAll appends here without clearing, so a test that checks a second run has to clear it
// first.
std::vector<std::string> Output;
int InputCalls = 0;
int OutputCalls = 0;
// Keeps its earlier value when the output procedure does not run, so read it together with
// OutputCalls.
bool WorkFileSeenInOutput = false;
int32_t HeapFreeInOutput = 0;
void (*AfterInput)() = nullptr;  // runs inside the input procedure, after the last submission
// Overwritten by each SubmitAll; copy it before another run if the numbers are still needed.
SortPageTransfers TransfersAfterInput;

// The name is looked up from the current directory, which SetUp moves to a fresh one. A directory
// of that name counts as existing too.
bool WorkFileExists() { return fs::exists(SortWorkFileName); }

// Compares unsigned bytes over the whole item, so two items that tie are identical. ItemSize must
// be set before a sort calls this.
bool BytesBefore(const void* a, const void* b) { return std::memcmp(a, b, ItemSize) < 0; }

// Submits the whole input without looking for failures, so a page write that fails here shows up
// in the result of RunSort. The transfer counts are taken before control goes back to the engine,
// which separates the input phase from the sort.
void SubmitAll() {
  ++InputCalls;
  for (const std::string& item : Input) SortSubmit(item.data());
  TransfersAfterInput = SortPageTransfersForTest();
  if (AfterInput != nullptr) AfterInput();
}

// Fetches until the engine reports the end, not until Input.size() items have come, so a lost or
// doubled item changes the size of Output. The file and the heap are looked at before the first
// fetch, while the sort still holds its buffers.
void FetchAll() {
  ++OutputCalls;
  WorkFileSeenInOutput = WorkFileExists();
  HeapFreeInOutput = HeapFreeBytes();
  while (!SortAtEnd()) {
    // The filler byte makes an item that the fetch left unwritten, wholly or in part, differ from
    // the expected one.
    std::string item(ItemSize, '\x5A');
    SortFetch(item.data());
    Output.push_back(item);
  }
}

// Random items; with few distinct values most of them are equal.
std::vector<std::string> RandomItems(int itemSize, int count, unsigned seed, int distinctBytes = 256) {
  // A fixed seed gives the same items on a rerun, so a failing case can be repeated.
  std::mt19937 random(seed);
  // The upper bound is inclusive: 256 allows bytes 0 to 255, and 1 leaves only zero bytes, which
  // makes all items equal.
  std::uniform_int_distribution<int> byte(0, distinctBytes - 1);
  std::vector<std::string> items(count, std::string(itemSize, '\0'));
  for (std::string& item : items) {
    for (char& c : item) c = static_cast<char>(byte(random));
  }
  return items;
}

// Sizes the sort from this budget; the arena grows to cover a budget above its own size.
void UseBudget(int32_t budget) {
  // Both settings are needed: the sort memory decides the page sizes, but the buffers come out of
  // the arena, and a budget larger than the arena ends in SortNoMemory. A budget of 0 gives an
  // arena of HeapArenaBytes and lets the sort size itself from that.
  SetHeapArenaForTest(std::max(budget, HeapArenaBytes));
  SetSortMemoryForTest(budget);
}

// The number of items that fit without a work file: TinyBudget(22) gives 3 slots of 5 items, so
// 15. With budget 0 the answer depends on the arena at the moment of the call.
int Capacity(int itemSize, int32_t budget) {
  const SortSizingResult shape = SortSizing(itemSize, budget != 0 ? budget : HeapLargestFreeBlock());
  return shape.SlotCount * shape.ItemsPerPage;
}

// Runs each test in its own temporary directory, because the work file is created in the current
// one, and puts the process-wide test hooks back to neutral before and after.
class SortEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/zelvora_sort_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Remembered before the chdir, so that TearDown can go back.
    previous_ = fs::current_path();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // Removed before the drives are set up, so that a value from the caller's environment is gone
    // by then.
    unsetenv("ZELVORA_DRIVES");
    DosInitDrives();
    SetHeapArenaForTest(0);
    SetSortMemoryForTest(0);
    SetSortPageFaultForTest(0, 0);
    // The hook takes a byte count, so -1 and not 0 switches the fault off.
    SetWriteFaultAfterBytes(-1);
    Input.clear();
    Output.clear();
    InputCalls = OutputCalls = 0;
    WorkFileSeenInOutput = false;
    HeapFreeInOutput = 0;
    AfterInput = nullptr;
  }

  void TearDown() override {
    SetSortMemoryForTest(0);
    SetSortPageFaultForTest(0, 0);
    SetWriteFaultAfterBytes(-1);
    SetHeapArenaForTest(0);
    // Leave the directory before it is deleted; otherwise the next test would start in one that no
    // longer exists.
    fs::current_path(previous_);
    std::error_code ignored;
    // ReadOnlyDirectoryFailsWhenSpilling takes the write permission away, and without it the
    // entries could not be removed. The error code overloads keep a failed cleanup from throwing.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }

  // Sets ItemSize for BytesBefore and FetchAll, which get no size from the engine. Output and the
  // call counters are left as they are.
  int16_t Sort(int itemSize) {
    ItemSize = itemSize;
    return RunSort(itemSize, SubmitAll, BytesBefore, FetchAll);
  }

  std::string dir_;
  fs::path previous_;
};

// Worked example for 22-byte items and 100,000 bytes: 2 * 22 + 2000 = 2,044 are set aside, and the
// remaining 97,956 hold 765 records of 128 bytes. Three slots get 255 each, rounded down to a
// multiple of 4, so 252 records or 32,256 bytes, which hold 1,466 whole items.
TEST(SortSizing, WorkedValuesCapAndRounding) {
  struct Case {
    int ItemSize;
    int32_t LargestFreeBlock;
    int SlotCount, PageRecords;
    int32_t PageBytes;
    int ItemsPerPage;
  };
  const Case cases[] = {
      {22, 100000, 3, 252, 32256, 1466},
      {22, 200000, 4, 384, 49152, 2234},
      {22, 400000, 7, 444, 56832, 2583},
      {22, 550000, 9, 472, 60416, 2746},
      // Above the cap: 11 slots of the largest page.
      {22, 2000000, 11, 508, 65024, 2955},
      {2, 720873 + 4 + 2000, 11, 508, 65024, 32512},
      // 60 records for 3 slots stay 20; 69 give 23, rounded down to 20.
      {22, 2044 + 60 * 128, 3, 20, 2560, 116},
      {22, 2044 + 69 * 128, 3, 20, 2560, 116},
      {22, 2044 + 72 * 128, 3, 24, 3072, 139},
      // The smallest budget that sorts: 3 pages of one record.
      {22, 2044 + 3 * 128, 3, 1, 128, 5},
      {128, 2256 + 3 * 128, 3, 1, 128, 1},
  };
  for (const Case& c : cases) {
    // Several rows share an item size and a result, so the free block is what identifies a failing
    // row.
    SCOPED_TRACE(c.LargestFreeBlock);
    const SortSizingResult shape = SortSizing(c.ItemSize, c.LargestFreeBlock);
    EXPECT_EQ(shape.Result, SortOk);
    EXPECT_EQ(shape.SlotCount, c.SlotCount);
    EXPECT_EQ(shape.PageRecords, c.PageRecords);
    EXPECT_EQ(shape.PageBytes, c.PageBytes);
    EXPECT_EQ(shape.ItemsPerPage, c.ItemsPerPage);
  }
  // Items that stay resident, from the worked values.
  EXPECT_EQ(Capacity(22, 100000), 4398);
  // Slots times items per page: 4 * 2,234 here, then 7 * 2,583 and 9 * 2,746.
  EXPECT_EQ(Capacity(22, 200000), 8936);
  EXPECT_EQ(Capacity(22, 400000), 18081);
  EXPECT_EQ(Capacity(22, 550000), 24714);
}

// The limits are tested from just outside. One byte below the smallest budget leaves 383 bytes,
// two records for three slots. An item of 129 bytes does not fit a one-record page, and 65,025 is
// one more than the largest page of 65,024 bytes.
TEST(SortSizing, RefusesBadSizesAndTooLittleMemory) {
  EXPECT_EQ(SortSizing(1, AllResident).Result, SortBadItemSize);
  EXPECT_EQ(SortSizing(0, AllResident).Result, SortBadItemSize);
  EXPECT_EQ(SortSizing(-22, AllResident).Result, SortBadItemSize);
  EXPECT_EQ(SortSizing(22, 2044 + 3 * 128 - 1).Result, SortNoMemory);  // no whole record per slot
  EXPECT_EQ(SortSizing(22, 0).Result, SortNoMemory);
  EXPECT_EQ(SortSizing(129, 2258 + 3 * 128).Result, SortNoMemory);     // item larger than a page
  EXPECT_EQ(SortSizing(65025, AllResident).Result, SortNoMemory);
}

// One run of ReturnsEveryItemInOrder. Counting from the capacity places a case exactly on the
// spill boundary without writing the number down.
struct OrderCase {
  const char* Name;
  int ItemSize;
  int32_t Budget;  // 0: the arena
  int Count;       // items, or items beyond the resident capacity when CountFromCapacity
  bool CountFromCapacity;
  int DistinctBytes;
};

class SortEngineOrderTest : public SortEngineTest, public ::testing::WithParamInterface<OrderCase> {};

// Checks the output against std::sort and the work file against the computed capacity: at 15 items
// the tiny budget must not create a file, at 16 it must.
TEST_P(SortEngineOrderTest, ReturnsEveryItemInOrder) {
  const OrderCase& c = GetParam();
  const int capacity = Capacity(c.ItemSize, c.Budget);
  const int count = c.CountFromCapacity ? capacity + c.Count : c.Count;
  ASSERT_LE(count, SortMaxItems);
  UseBudget(c.Budget);
  Input = RandomItems(c.ItemSize, count, 1234u + count, c.DistinctBytes);
  // Read after UseBudget, which replaces the arena, so that the comparison at the end covers the
  // sort alone.
  const int32_t heapBefore = HeapFreeBytes();

  ASSERT_EQ(Sort(c.ItemSize), SortOk);

  EXPECT_EQ(InputCalls, 1);
  EXPECT_EQ(OutputCalls, 1);
  // std::sort is not stable, but that cannot show here: BytesBefore compares whole items, so tied
  // ones are interchangeable.
  std::vector<std::string> expected = Input;
  std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    return BytesBefore(a.data(), b.data());
  });
  // A plain true or false check, because EXPECT_EQ would try to print the item lists on a failure.
  EXPECT_TRUE(Output == expected) << "output differs from the sorted input";
  const bool spills = count > capacity;
  EXPECT_EQ(WorkFileSeenInOutput, spills);
  EXPECT_FALSE(WorkFileExists());
  if (!spills) {
    EXPECT_EQ(SortPageTransfersForTest().Writes, 0);
    EXPECT_EQ(SortPageTransfersForTest().Reads, 0);
  }
  // Holds for the spilled cases too: whatever the sort takes from the heap is given back by the
  // time it returns.
  EXPECT_EQ(HeapFreeBytes(), heapBefore);
}

// GoogleTest needs the names to be unique and made of letters and digits. TinyMany puts 2,000
// items on 400 pages of 5 that share 3 slots; in TinyOddSize 18 items of 7 bytes fill 126 of a
// page's 128 bytes, so 2 stay unused.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortEngineOrderTest,
    ::testing::Values(
        OrderCase{"Empty", 22, AllResident, 0, false, 256},
        OrderCase{"One", 22, AllResident, 1, false, 256},
        OrderCase{"LargeAtCapacity", 22, AllResident, 0, true, 256},
        OrderCase{"LargePastCapacity", 22, AllResident, 1, true, 256},
        OrderCase{"LargeMaxResident", 16, AllResident, SortMaxItems, false, 256},
        OrderCase{"LargeMaxSpilled", 22, AllResident, SortMaxItems, false, 256},
        OrderCase{"ArenaAtCapacity", 22, 0, 0, true, 256},
        OrderCase{"ArenaMaxSpilled", 22, 0, SortMaxItems, false, 256},
        OrderCase{"TinyEmpty", 22, TinyBudget(22), 0, false, 256},
        OrderCase{"TinyOne", 22, TinyBudget(22), 1, false, 256},
        OrderCase{"TinyAtCapacity", 22, TinyBudget(22), 0, true, 256},
        OrderCase{"TinyPastCapacity", 22, TinyBudget(22), 1, true, 256},
        OrderCase{"TinyMany", 22, TinyBudget(22), 2000, false, 256},
        OrderCase{"TinyOddSize", 7, TinyBudget(7), 1500, false, 256},
        OrderCase{"TinySmallestItems", 2, TinyBudget(2), 3000, false, 256},
        OrderCase{"TinyWholePageItem", 128, TinyBudget(128), 40, false, 256},
        OrderCase{"TinyMostlyEqual", 22, TinyBudget(22), 3000, false, 2},
        OrderCase{"TinyAllEqual", 22, TinyBudget(22), 3000, false, 1},
        OrderCase{"TinyMax", 22, TinyBudget(22), SortMaxItems, false, 256},
        OrderCase{"ArenaAllEqual", 22, 0, SortMaxItems, false, 1}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.Name); });

// The arena size is the 100,000 of the sizing table, so 4,398 items are the last count that stays
// resident and 4,399 the first that spills.
TEST_F(SortEngineTest, SizesFromTheArenaAndTakesItsBuffersFromIt) {
  SetHeapArenaForTest(100000);
  Input = RandomItems(22, 4398, 7);
  ASSERT_EQ(Sort(22), SortOk);
  EXPECT_FALSE(WorkFileSeenInOutput);
  // 3,188 bytes are left. The sort takes three pages and 44 bytes, twice the item size; the 2,000
  // that the sizing also sets aside stay free.
  EXPECT_EQ(HeapFreeInOutput, 100000 - 44 - 3 * 32256);
  EXPECT_EQ(HeapFreeBytes(), 100000);

  Input = RandomItems(22, 4399, 8);
  // The second run would otherwise append to the first run's 4,398 items.
  Output.clear();
  ASSERT_EQ(Sort(22), SortOk);
  EXPECT_TRUE(WorkFileSeenInOutput);
  EXPECT_EQ(Output.size(), 4399u);
  EXPECT_EQ(HeapFreeBytes(), 100000);
}

// The first spill creates the file with exactly the resident pages; an old file of that name is
// cut back, and the file is gone afterwards.
TEST_F(SortEngineTest, FirstSpillReplacesAnOldWorkFileWithTheResidentPages) {
  {
    // The inner block closes the stream, so the 12,800 old bytes are in the file before the sort
    // starts.
    std::ofstream old(SortWorkFileName, std::ios::binary);
    old << std::string(100 * SortRecordBytes, 'J');
    ASSERT_TRUE(old.good());
  }
  SetSortMemoryForTest(TinyBudget(22));
  Input = RandomItems(22, Capacity(22, TinyBudget(22)) + 1, 9);
  // AfterInput is a plain function pointer, so its lambda cannot capture; a static is within its
  // reach. It is reset below because it would keep its value if the test were repeated in one
  // process.
  static uintmax_t sizeAfterInput;
  sizeAfterInput = 0;
  AfterInput = [] { sizeAfterInput = fs::file_size(SortWorkFileName); };

  ASSERT_EQ(Sort(22), SortOk);
  // 384 bytes: had the old file not been cut back, the size would still be 12,800.
  EXPECT_EQ(sizeAfterInput, 3u * SortRecordBytes);
  // Item 16 finds all three pages full, and they go out together, one write for each; nothing has
  // to be read back during the input.
  EXPECT_EQ(TransfersAfterInput.Writes, 3);
  EXPECT_EQ(TransfersAfterInput.Reads, 0);
  EXPECT_EQ(Output.size(), Input.size());
  EXPECT_FALSE(WorkFileExists());
}

// The size is checked before the input procedure is called, so a caller's procedures see nothing
// of a refused sort.
TEST_F(SortEngineTest, IllegalItemSizeCallsNothing) {
  for (int size : {1, 0, -4}) {
    EXPECT_EQ(RunSort(size, SubmitAll, BytesBefore, FetchAll), SortBadItemSize);
  }
  EXPECT_EQ(InputCalls, 0);
  EXPECT_EQ(OutputCalls, 0);
}

// Three ways to run short: 383 bytes for three slots, a 200-byte item on a 128-byte page, and a
// budget that sizes well but needs 96,812 bytes from an arena of 50,000.
TEST_F(SortEngineTest, TooLittleMemoryCallsNothingAndTakesNothing) {
  SetHeapArenaForTest(50000);
  SetSortMemoryForTest(TinyBudget(22) - 1);
  EXPECT_EQ(Sort(22), SortNoMemory);
  SetSortMemoryForTest(TinyBudget(200));
  EXPECT_EQ(Sort(200), SortNoMemory);
  // A test budget that the arena cannot cover.
  SetSortMemoryForTest(100000);
  EXPECT_EQ(Sort(22), SortNoMemory);
  EXPECT_EQ(InputCalls, 0);
  EXPECT_EQ(OutputCalls, 0);
  // Also covers the last case, where the sizing succeeds and the request for buffers fails:
  // nothing may stay allocated.
  EXPECT_EQ(HeapFreeBytes(), 50000);
}

// The count is judged after the input procedure has returned, so that one has run once while the
// output procedure is never called. Two-byte items keep the memory from being the limit: 11 pages
// hold 357,632 of them.
TEST_F(SortEngineTest, TooManyItemsStopsBeforeTheSort) {
  UseBudget(AllResident);
  Input = RandomItems(2, SortMaxItems + 1, 10);
  const int32_t heapBefore = HeapFreeBytes();
  EXPECT_EQ(Sort(2), SortTooManyItems);
  EXPECT_EQ(InputCalls, 1);
  EXPECT_EQ(OutputCalls, 0);
  EXPECT_EQ(HeapFreeBytes(), heapBefore);
}

// The other side of the limit in TooManyItemsStopsBeforeTheSort: one item fewer must pass.
TEST_F(SortEngineTest, ExactlyTheMaximumIsAccepted) {
  UseBudget(AllResident);
  Input = RandomItems(2, SortMaxItems, 11);
  EXPECT_EQ(Sort(2), SortOk);
  EXPECT_EQ(Output.size(), static_cast<size_t>(SortMaxItems));
}

// Page faults in each phase: input (the filler pages and the input window), the sort, the output.
TEST_F(SortEngineTest, PageTransferFailuresStopTheRun) {
  SetSortMemoryForTest(TinyBudget(22));
  Input = RandomItems(22, 100, 12);
  // A run without faults, which measures where each phase begins and ends in terms of transfer
  // numbers.
  ASSERT_EQ(Sort(22), SortOk);
  // Copied now, since the failing runs below overwrite TransfersAfterInput.
  const SortPageTransfers input = TransfersAfterInput;
  const SortPageTransfers total = SortPageTransfersForTest();
  // Makes sure the sort and output phases write at least once after the input, so that write
  // input.Writes + 1 exists. The next check keeps the first read and the last one apart.
  ASSERT_GT(total.Writes, input.Writes);
  ASSERT_GT(total.Reads, 1);

  // The failing transfers are numbered from 1 within a run; 0 means that no transfer of that kind
  // fails.
  struct Case {
    const char* Phase;
    int FailingWrite, FailingRead;
    int16_t Result;
    int OutputCalls;
  };
  // The last write of the input phase is number input.Writes, and the next one belongs to the
  // sort. The last read of all falls in the output, so there the output procedure has already been
  // called.
  const Case cases[] = {
      {"first filler page", 1, 0, SortPageWriteFailed, 0},
      {"input window", input.Writes, 0, SortPageWriteFailed, 0},
      {"sort write", input.Writes + 1, 0, SortPageWriteFailed, 0},
      {"sort read", 0, 1, SortPageReadFailed, 0},
      {"output read", 0, total.Reads, SortPageReadFailed, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Phase);
    SetSortPageFaultForTest(c.FailingWrite, c.FailingRead);
    InputCalls = OutputCalls = 0;
    Output.clear();
    EXPECT_EQ(Sort(22), c.Result);
    EXPECT_EQ(InputCalls, 1);
    EXPECT_EQ(OutputCalls, c.OutputCalls);
    // After a failed read in the output some items may have been delivered, but not all.
    EXPECT_LT(Output.size(), Input.size());
    EXPECT_FALSE(WorkFileExists());
  }
}

TEST_F(SortEngineTest, FullDiskFailsThePageWrite) {
  SetSortMemoryForTest(TinyBudget(22));
  Input = RandomItems(22, 100, 13);
  SetWriteFaultAfterBytes(2 * SortRecordBytes + 10);  // the third page goes out short
  EXPECT_EQ(Sort(22), SortPageWriteFailed);
  EXPECT_EQ(OutputCalls, 0);
  // The limit of 266 bytes lets two pages of 128 through and 10 bytes of the third. The failed
  // write is counted as well, hence 3 and not 2.
  EXPECT_EQ(SortPageTransfersForTest().Writes, 3);
  SetWriteFaultAfterBytes(-1);
  EXPECT_FALSE(WorkFileExists());
}

// A directory of the work file's name cannot be created as a file (unlike a read-only directory,
// which does not stop root).
TEST_F(SortEngineTest, WorkFileThatCannotBeCreatedFailsOnlyWhenSpilling) {
  ASSERT_TRUE(fs::create_directory(SortWorkFileName));
  SetSortMemoryForTest(TinyBudget(22));
  const int capacity = Capacity(22, TinyBudget(22));

  // Exactly the capacity, so the engine never tries to create the file and the directory in its
  // place does no harm.
  Input = RandomItems(22, capacity, 14);
  EXPECT_EQ(Sort(22), SortOk);
  EXPECT_EQ(Output.size(), Input.size());

  Input = RandomItems(22, capacity + 1, 15);
  InputCalls = OutputCalls = 0;
  EXPECT_EQ(Sort(22), SortWorkFileFailed);
  EXPECT_EQ(InputCalls, 1);
  EXPECT_EQ(OutputCalls, 0);
  // The file is created before the first page goes out, so a failure there leaves no transfer
  // behind.
  EXPECT_EQ(SortPageTransfersForTest().Writes, 0);
  // Cleaning up after the failure must not remove something that the sort did not create.
  EXPECT_TRUE(fs::is_directory(SortWorkFileName));
}

TEST_F(SortEngineTest, ReadOnlyDirectoryFailsWhenSpilling) {
  if (geteuid() == 0) GTEST_SKIP() << "root creates files in read-only directories";
  // TearDown gives the owner's permissions back before it deletes the directory.
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  SetSortMemoryForTest(TinyBudget(22));
  Input = RandomItems(22, Capacity(22, TinyBudget(22)) + 1, 16);
  EXPECT_EQ(Sort(22), SortWorkFileFailed);
  EXPECT_EQ(OutputCalls, 0);
}

// Engine operations outside their procedures do nothing, and the fetch never runs past the end.
TEST_F(SortEngineTest, OperationsOutsideTheirPhaseDoNothing) {
  // No sort is running here. SortAtEnd then answers true, so a fetch loop like the one in FetchAll
  // ends at once.
  SortSubmit("abcdefghij");
  EXPECT_TRUE(SortAtEnd());
  std::string buffer(4, 'x');
  SortFetch(buffer.data());
  EXPECT_EQ(buffer, "xxxx");

  static std::string afterEnd;
  // Nine characters, the item size used below, so a fetch that wrongly delivered an item would fit
  // in the string and be seen.
  afterEnd = "unchanged";
  UseBudget(AllResident);
  // Set by hand because this test calls RunSort directly instead of going through Sort.
  ItemSize = 9;
  Input = RandomItems(9, 3, 17);
  const int16_t result = RunSort(
      9, SubmitAll, BytesBefore, [] {
        FetchAll();
        SortSubmit("123456789");
        SortFetch(afterEnd.data());
      });
  EXPECT_EQ(result, SortOk);
  EXPECT_EQ(Output.size(), 3u);
  EXPECT_EQ(afterEnd, "unchanged");
}

// ---- The keyed sort: the keys' order, equal keys as submitted ----

// The ordering of these items is their first two bytes, so that most of them tie; the next two
// bytes number the items, so that the whole output shows the permutation the sort made.
bool PrefixBefore(const void* a, const void* b) { return std::memcmp(a, b, 2) < 0; }
// Has to order items as PrefixBefore does, or the two sorts could not be compared. High is
// compared first: bytes 1, 2 come before 1, 3, and both before 2, 0. Reading through uint8_t keeps
// bytes from 128 up positive, as memcmp sees them.
SortKey PrefixKey(const void* item) {
  const auto* bytes = static_cast<const uint8_t*>(item);
  SortKey key;
  key.High = bytes[0];  // both halves of the key take part
  key.Low = bytes[1];
  return key;
}

enum class Shape { Random, AllEqual, Ascending, Descending };

// Items need at least 4 bytes: the first two get the key and the next two the position, both with
// the high byte first so that byte order is number order. The remaining bytes are random.
std::vector<std::string> PrefixItems(int itemSize, int count, Shape shape, int distinct, unsigned seed) {
  std::vector<std::string> items = RandomItems(itemSize, count, seed);
  std::mt19937 random(seed);
  for (int k = 0; k < count; ++k) {
    int value = 0;
    switch (shape) {
      case Shape::Random: value = static_cast<int>(random() % static_cast<unsigned>(distinct)); break;
      case Shape::AllEqual: value = 7; break;
      // Spreads the values evenly in steps: with 2,000 items and 300 values, items 0 to 6 get 0
      // and item 7 gets 1. Descending mirrors this, from 299 down to 0.
      case Shape::Ascending: value = k * distinct / std::max(count, 1); break;
      case Shape::Descending: value = (count - 1 - k) * distinct / std::max(count, 1); break;
    }
    items[k][0] = static_cast<char>(value >> 8);
    items[k][1] = static_cast<char>(value);
    // Item 258 is marked 1, 2. Two bytes tell 65,536 positions apart, so tied items stay
    // distinguishable in the output.
    items[k][2] = static_cast<char>(k >> 8);
    items[k][3] = static_cast<char>(k);
  }
  return items;
}

// A copy of what one run left in the globals and the engine's counters, so that it survives the
// next run.
struct SortRecord {
  int16_t Result = SortOk;
  std::vector<std::string> Output;
  SortPageTransfers Transfers;
  int OutputCalls = 0;
};

// Runs the current Input through either sort with the same input and output procedures, so that
// the ordering argument and the entry point are the only differences.
SortRecord SortOnce(int itemSize, bool keyed) {
  ItemSize = itemSize;
  Output.clear();
  OutputCalls = 0;
  SortRecord record;
  record.Result = keyed ? RunKeyedSort(itemSize, SubmitAll, PrefixKey, FetchAll)
                        : RunSort(itemSize, SubmitAll, PrefixBefore, FetchAll);
  record.Output = Output;
  // Read before another sort starts, since the transfer counts begin again with each run.
  record.Transfers = SortPageTransfersForTest();
  record.OutputCalls = OutputCalls;
  return record;
}

// The input ordered by PrefixBefore, ties in input order.
std::vector<std::string> StableOrder(std::vector<std::string> items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const std::string& a, const std::string& b) { return PrefixBefore(a.data(), b.data()); });
  return items;
}

// A keyed run succeeds with the stable order and moves no page, however many items spill.
void ExpectStableRun(const SortRecord& keyed) {
  EXPECT_EQ(keyed.Result, SortOk);
  EXPECT_EQ(keyed.OutputCalls, 1);
  EXPECT_EQ(keyed.Transfers.Writes, 0);
  EXPECT_EQ(keyed.Transfers.Reads, 0);
  EXPECT_TRUE(keyed.Output == StableOrder(Input)) << "the keyed sort put tied items out of their input order";
}

// One comparison of the two sorts; unlike OrderCase it can also place the count around the size of
// a single page.
struct KeyedCase {
  const char* Name;
  int ItemSize;
  int32_t Budget;     // 0: the arena
  int Count;          // items, or items beyond one page or the resident capacity (below)
  int CountFrom;      // 0: Count itself; 1: one page plus Count; 2: the capacity plus Count
  Shape Order;
  int Distinct;
};

class KeyedSortTest : public SortEngineTest, public ::testing::WithParamInterface<KeyedCase> {};

TEST_P(KeyedSortTest, KeepsTiesInInputOrderWithoutMovingPages) {
  const KeyedCase& c = GetParam();
  UseBudget(c.Budget);
  const SortSizingResult shape = SortSizing(c.ItemSize, c.Budget != 0 ? c.Budget : HeapLargestFreeBlock());
  const int base = c.CountFrom == 1 ? shape.ItemsPerPage : c.CountFrom == 2 ? shape.SlotCount * shape.ItemsPerPage : 0;
  const int count = std::min(base + c.Count, static_cast<int>(SortMaxItems));
  Input = PrefixItems(c.ItemSize, count, c.Order, c.Distinct, 99u + static_cast<unsigned>(count));

  const SortRecord keyed = SortOnce(c.ItemSize, true);
  EXPECT_EQ(keyed.Output.size(), Input.size());
  ExpectStableRun(keyed);
  EXPECT_FALSE(WorkFileExists());
  // Sorting the sorted output again changes nothing.
  Input = keyed.Output;
  EXPECT_TRUE(SortOnce(c.ItemSize, true).Output == keyed.Output);
}

// The shapes matter because ties are where two correct sorts may differ: all equal, few values,
// and rising or falling runs of equal keys, on resident and spilled sizes.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyedSortTest,
    ::testing::Values(
        KeyedCase{"Empty", 22, AllResident, 0, 0, Shape::Random, 4},
        KeyedCase{"One", 22, AllResident, 1, 0, Shape::Random, 4},
        KeyedCase{"OnePageLess", 22, AllResident, -1, 1, Shape::Random, 3},
        KeyedCase{"OnePageMore", 22, AllResident, 1, 1, Shape::Random, 3},
        KeyedCase{"MaxResidentTies", 16, AllResident, SortMaxItems, 0, Shape::Random, 50},
        KeyedCase{"MaxResidentAllEqual", 16, AllResident, SortMaxItems, 0, Shape::AllEqual, 1},
        KeyedCase{"MaxResidentAscending", 16, AllResident, SortMaxItems, 0, Shape::Ascending, 2000},
        KeyedCase{"MaxResidentDescending", 16, AllResident, SortMaxItems, 0, Shape::Descending, 2000},
        KeyedCase{"MaxSpilledTies", 22, AllResident, SortMaxItems, 0, Shape::Random, 600},
        KeyedCase{"ArenaAtCapacity", 22, 0, 0, 2, Shape::Random, 40},
        KeyedCase{"ArenaPastCapacity", 22, 0, 1, 2, Shape::Random, 40},
        KeyedCase{"ArenaMaxTies", 22, 0, SortMaxItems, 0, Shape::Random, 3000},
        KeyedCase{"ArenaMaxFewValues", 22, 0, SortMaxItems, 0, Shape::Random, 3},
        KeyedCase{"ArenaMaxAllEqual", 22, 0, SortMaxItems, 0, Shape::AllEqual, 1},
        KeyedCase{"ArenaMaxAscending", 22, 0, SortMaxItems, 0, Shape::Ascending, 5000},
        KeyedCase{"ArenaMaxDescending", 22, 0, SortMaxItems, 0, Shape::Descending, 5000},
        KeyedCase{"TinyAtCapacity", 22, TinyBudget(22), 0, 2, Shape::Random, 3},
        KeyedCase{"TinyPastCapacity", 22, TinyBudget(22), 1, 2, Shape::Random, 3},
        KeyedCase{"TinyTies", 22, TinyBudget(22), 3000, 0, Shape::Random, 10},
        KeyedCase{"TinyAllEqual", 22, TinyBudget(22), 2000, 0, Shape::AllEqual, 1},
        KeyedCase{"TinyDescending", 22, TinyBudget(22), 2000, 0, Shape::Descending, 300},
        KeyedCase{"TinyOddSize", 7, TinyBudget(7), 1500, 0, Shape::Random, 20}),
    [](const ::testing::TestParamInfo<KeyedCase>& info) { return std::string(info.param.Name); });

// Items numbered 0..count-1 in a shuffled order, so that no two keys are equal; with a repeat,
// item `repeated` takes the value of item 0.
std::vector<std::string> DistinctItems(int itemSize, int count, unsigned seed, int repeated = -1) {
  // Supplies the position bytes and the random rest; the keys it writes are replaced below.
  std::vector<std::string> items = PrefixItems(itemSize, count, Shape::Ascending, count, seed);
  std::vector<int> values(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) values[k] = k;
  std::shuffle(values.begin(), values.end(), std::mt19937(seed));
  // Gives one pair of equal keys, at positions 0 and `repeated`; the default of -1 leaves all keys
  // distinct.
  if (repeated >= 0) values[repeated] = values[0];
  for (int k = 0; k < count; ++k) {
    items[k][0] = static_cast<char>(values[k] >> 8);
    items[k][1] = static_cast<char>(values[k]);
  }
  return items;
}

// With every key different there is one order; the keyed sort gives RunSort's without a page
// transfer (the work file is never needed, so a write that would fail is never made). A pair of
// equal keys keeps its input order.
TEST_F(SortEngineTest, DistinctKeysAreOrderedWithoutThePagesMoving) {
  for (int32_t budget : {AllResident, 0, TinyBudget(22)}) {
    SCOPED_TRACE(budget);
    UseBudget(budget);
    const int count = std::min(Capacity(22, budget) * 3, static_cast<int>(SortMaxItems));
    Input = DistinctItems(22, count, 5u + static_cast<unsigned>(count));
    const SortRecord compared = SortOnce(22, false);
    const SortRecord keyed = SortOnce(22, true);
    ASSERT_EQ(compared.Result, SortOk);
    EXPECT_EQ(keyed.Result, SortOk);
    EXPECT_EQ(keyed.OutputCalls, 1);
    EXPECT_TRUE(keyed.Output == compared.Output);
    EXPECT_EQ(keyed.Transfers.Writes, 0);
    EXPECT_EQ(keyed.Transfers.Reads, 0);
    EXPECT_FALSE(WorkFileExists());

    SetSortPageFaultForTest(1, 0);
    EXPECT_EQ(SortOnce(22, true).Result, SortOk);
    SetSortPageFaultForTest(0, 0);

    Input = DistinctItems(22, count, 5u + static_cast<unsigned>(count), count - 1);
    ExpectStableRun(SortOnce(22, true));
  }
}

// The transfers at which the comparison sort fails are never made by the keyed sort, ties or not.
TEST_F(SortEngineTest, KeyedSortMakesNoTransferThatCouldFail) {
  SetSortMemoryForTest(TinyBudget(22));
  Input = PrefixItems(22, 300, Shape::Random, 5, 21);
  const SortRecord clean = SortOnce(22, false);
  ASSERT_EQ(clean.Result, SortOk);
  ASSERT_GT(clean.Transfers.Writes, 0);
  for (int write = 1; write <= clean.Transfers.Writes; write += 7) {
    SCOPED_TRACE(write);
    SetSortPageFaultForTest(write, 0);
    EXPECT_EQ(SortOnce(22, false).Result, SortPageWriteFailed);
    ExpectStableRun(SortOnce(22, true));
  }
  for (int read = 1; read <= clean.Transfers.Reads; read += 7) {
    SCOPED_TRACE(read);
    SetSortPageFaultForTest(0, read);
    EXPECT_EQ(SortOnce(22, false).Result, SortPageReadFailed);
    ExpectStableRun(SortOnce(22, true));
  }
  SetSortPageFaultForTest(0, 0);
  EXPECT_FALSE(WorkFileExists());
}

}  // namespace
