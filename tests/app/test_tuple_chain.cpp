// The processing chain for the tuple tasks: which search runs for each pair
// of effective task and series type, the subset-selection screen when the
// tuples are missing, a synthesis that refuses its values, the subset arrays
// and the repaints of the subset panel and the reserve frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc.h"
#include "app_window.h"
#include "capture.h"
#include "chains_header.h"
#include "known_search.h"
#include "unknown_search.h"

using namespace kvtest;

namespace {

// Drives the tuple tasks through menu commands and tells which of four searches ran by its
// results. A command leaves its outcome in the global series record and chains header; the
// searches are then called directly on the same series with a header of their own, and the
// outcomes are flattened to integers and compared. The subset arrays, the screen mode and the
// series are globals shared by the tests, so the fixture puts them into a known state first.
// Further tests cover missing subsets, refused settings, failed allocations, pending repaints and
// the release at exit.
enum class Routine { SeekKnown, Detection, RecognizeKnown, RecognizeUnknown };

// Used for the trace text only. The default branch stands for RecognizeUnknown and gives every
// path a return value.
const char *routineName(Routine r)
{
    switch (r) {
    case Routine::SeekKnown: return "seekTuplesOfKnownQuantity";
    case Routine::Detection: return "TuplesDetection";
    case Routine::RecognizeKnown: return "recognizeTuplesOfKnownQuantity";
    default: return "recognizeTuplesOfUnknownQuantity";
    }
}

// What a search leaves in the series record, flattened for comparison.
std::vector<int> detected()
{
    std::vector<int> out;
    const SeriesHeader *s = lpCutOffSeriesHeader;
    if (s == nullptr) return out;
    // The detected count can be larger than the room for its entries. The count is stored as it
    // is, but reading stops at wMaxPulses: 35 detected with room for 30 gives the number 35 and
    // then 30 positions and 30 etalons. The tuples below follow the same rule.
    const int pulses = s->wDetectedPulses < s->wMaxPulses ? s->wDetectedPulses : s->wMaxPulses;
    out.push_back(s->wDetectedPulses);
    for (int i = 0; i < pulses; ++i) out.push_back(s->lpDetectedPositions[i]);
    for (int i = 0; i < pulses; ++i) out.push_back(s->lpDetectedEtalons[i]);
    const int tuples = s->wDetectedTuples < s->wMaxPulses ? s->wDetectedTuples : s->wMaxPulses;
    out.push_back(s->wDetectedTuples);
    for (int i = 0; i < tuples; ++i) out.push_back(s->lpTupleFirst[i]);
    for (int i = 0; i < tuples; ++i) out.push_back(s->lpTupleLast[i]);
    out.push_back(s->wRecognizedSubset);
    return out;
}

// What a search leaves in a chains header: its counts and distances.
std::vector<int> offered(const ChainsHeader *chains)
{
    std::vector<int> out;
    if (chains == nullptr) return out;
    out.push_back(chains->wQuanPulses);
    out.push_back(chains->wSeekingPulsesQuantity);
    out.push_back(chains->wPretenders);
    // Two limits hold here: wPretenders is the number counted and wMaxSize the room of the header,
    // so the smaller one ends the loop.
    for (int i = 0; i < chains->wPretenders && i < chains->wMaxSize; ++i) out.push_back(chains->distance[i]);
    return out;
}

// The series record and the chains header after a search.
std::vector<int> outcome(const ChainsHeader *chains)
{
    std::vector<int> out = detected();
    const std::vector<int> more = offered(chains);
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

// Runs one search on the current series with the arguments of the chain and
// a chains header of its own; returns what it left there and in the series.
std::vector<int> runDirectly(Routine r)
{
    // The header has the same room as the one of the chain, so both searches work under equal
    // limits, and lpChainsHeader keeps what the command left. The series record is not separate:
    // each search called here writes its results into lpCutOffSeriesHeader.
    ChainsHeader *chains = getChainsHeader(hMainWnd, wChainsCapacity, wChainsPulses, nullptr);
    EXPECT_NE(chains, nullptr);
    switch (r) {
    case Routine::SeekKnown:
        seekTuplesOfKnownQuantity(hMainWnd, etalons, selectedSubsetCount, selectedSubset, wSubsetProceeding, wTmin,
                                  wTmax, wSavedEnergyProc, chains, lpCutOffSeriesHeader);
        break;
    case Routine::Detection:
        TuplesDetection(hMainWnd, etalons, selectedSubsetCount, selectedSubset, wSubsetProceeding, wTmin, wTmax,
                        wSavedEnergyProc, chains, lpCutOffSeriesHeader);
        break;
    case Routine::RecognizeKnown:
        // Recognition takes the stored subsets as sizes, rows and their count, where the two
        // searches above take the single composed tuple.
        recognizeTuplesOfKnownQuantity(hMainWnd, etalons, selectedSubsetArraySize, selectedSubsetArray,
                                       selectedSubsetArrayCount, wSubsetProceeding, wTmin, wTmax, wSavedEnergyProc,
                                       chains, lpCutOffSeriesHeader);
        break;
    case Routine::RecognizeUnknown:
        recognizeTuplesOfUnknownQuantity(hMainWnd, etalons, selectedSubsetArraySize, selectedSubsetArray,
                                         selectedSubsetArrayCount, wSubsetProceeding, wTmin, wTmax,
                                         wSavedEnergyProc, chains, lpCutOffSeriesHeader);
        break;
    }
    // Copied out before the header is freed, and before another search overwrites the series
    // record.
    const std::vector<int> out = outcome(chains);
    freeChainsHeader(hMainWnd, chains);
    return out;
}

// Writes into the prepared arrays, so a tuple that is not empty needs prepareSubsetArrays first
// and must fit selectedSubsetCapacity, which is 10 in this fixture. An empty tuple touches no
// array and just sets the count to 0.
void setComposed(const std::vector<int> &tuple)
{
    for (size_t i = 0; i < tuple.size(); ++i) {
        selectedSubset[i] = tuple[i];
        selectedSubsetMarks[i] = 0;
    }
    selectedSubsetCount = static_cast<int32_t>(tuple.size());
}

// Needs prepared arrays and subsets within their room, as setComposed does. chosenSubset ends one
// past the last stored subset: with three stored, the last index is 2 and chosenSubset is 3.
void setStored(const std::vector<std::vector<int>> &subsets)
{
    for (size_t t = 0; t < subsets.size(); ++t) {
        for (size_t k = 0; k < subsets[t].size(); ++k) selectedSubsetArray[t][k] = subsets[t][k];
        selectedSubsetArraySize[t] = static_cast<int32_t>(subsets[t].size());
    }
    selectedSubsetArrayCount = static_cast<int32_t>(subsets.size());
    chosenSubset = selectedSubsetArrayCount;
}

std::string boxTexts(const std::vector<Box> &boxes)
{
    std::string all;
    for (const Box &b : boxes) all += "[" + b.caption + "] " + b.text + "\n";
    return all;
}

class TupleChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(programWindow(), nullptr);
        BoxCatcher catcher;
        // Repeated for each test, because some tests free the arrays; arrays that are still there
        // are kept with their contents, which is why both kinds of subsets are emptied below.
        ASSERT_EQ(prepareSubsetArrays(hMainWnd), 1) << catcher.summary();
        ASSERT_EQ(selectedSubsetCapacity, 10);
        ASSERT_EQ(selectedSubsetArrayCapacity, 10);
        setComposed({});
        setStored({});
        dwScreenMode = 5;
        // Builds a series if none is held. The subsets were just emptied, so a tuple task would
        // end at the subset screen; task 4 is used instead.
        if (lpCutOffSeriesHeader == nullptr) {
            Scoped<uint16_t> task(wTaskType, 4);
            sendCommand(205);
        }
        ASSERT_NE(lpCutOffSeriesHeader, nullptr);
        // Set again because command 205 moves the screen mode on to 6 when it processes the new
        // series.
        dwScreenMode = 5;
    }
};

TEST_F(TupleChain, EachPairOfTaskAndSeriesTypeRunsItsSearch)
{
    struct Case {
        uint16_t task;          // wTaskType of the new sequence
        uint16_t builtType;     // series type the series is made with
        uint16_t dispatchType;  // series type when processed (210 again when it differs)
        uint16_t effective;
        Routine expected;
        Routine other;  // the other search of the same task
    } cases[] = {
        {1, 36, 36, 36, Routine::SeekKnown, Routine::Detection},
        {1, 40, 40, 36, Routine::Detection, Routine::SeekKnown},
        {2, 36, 36, 40, Routine::RecognizeKnown, Routine::RecognizeUnknown},
        {2, 40, 40, 40, Routine::RecognizeUnknown, Routine::RecognizeKnown},
        {1, 36, 8, 36, Routine::Detection, Routine::SeekKnown},
        {1, 40, 1, 36, Routine::SeekKnown, Routine::Detection},
        {2, 36, 4, 40, Routine::RecognizeUnknown, Routine::RecognizeKnown},
        {2, 40, 2, 40, Routine::RecognizeKnown, Routine::RecognizeUnknown},
    };
    setComposed({3, 7, 12});
    setStored({{5, 9}, {3, 7, 12}, {14}});
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "task " << c.task << ", series type " << c.builtType << " then "
                                        << c.dispatchType << ": " << routineName(c.expected));
        Scoped<uint16_t> task(wTaskType, c.task);
        Scoped<uint16_t> type(wSeriesType, c.builtType);
        // Put back to 5 before each command, so the 6 checked below must come from this pass and
        // not from the one before.
        dwScreenMode = 5;
        std::vector<Box> boxes = sendCommand(205);
        EXPECT_TRUE(boxes.empty()) << boxTexts(boxes);
        EXPECT_EQ(wProcessingTask, c.effective);
        // Only the processing is repeated here; the series and the effective task stay. In case
        // {1, 36, 8, 36} the series is built with type 36, then 210 runs TuplesDetection on it
        // under type 8, and the header is labelled with task 36 and type 8.
        if (c.dispatchType != c.builtType) {
            wSeriesType = c.dispatchType;
            dwScreenMode = 5;
            boxes = sendCommand(210);
            EXPECT_TRUE(boxes.empty()) << boxTexts(boxes);
        }
        EXPECT_EQ(dwScreenMode, 6);
        EXPECT_EQ(wResultsView, 1);
        ASSERT_NE(lpChainsHeader, nullptr);
        EXPECT_EQ(lpChainsHeader->wProcessingTask, c.effective);
        EXPECT_EQ(lpChainsHeader->wSeriesType, c.dispatchType);
        EXPECT_GT(lpChainsHeader->wPretenders, 0);

        // Has to be read before runDirectly, which overwrites the results in the series record.
        const std::vector<int> byChain = outcome(lpChainsHeader);
        ASSERT_FALSE(byChain.empty());
        EXPECT_GT(lpCutOffSeriesHeader->wDetectedTuples, 0);
        if (c.effective == 40) {
            EXPECT_GE(lpCutOffSeriesHeader->wRecognizedSubset, 1);
        }
        // The other search goes first on purpose of the comparison: the expected one then starts
        // on a record that holds foreign results and must still reach the outcome of the chain.
        const std::vector<int> byOther = runDirectly(c.other);
        const std::vector<int> byExpected = runDirectly(c.expected);
        EXPECT_EQ(byChain, byExpected);
        // If both searches gave the same outcome, the equality above would say nothing about which
        // one the chain had run.
        EXPECT_NE(byOther, byExpected) << "this case does not tell the two searches apart";
    }
}

TEST_F(TupleChain, TupleTaskWithoutItsSubsetsShowsTheSubsetScreen)
{
    struct Case {
        uint16_t task, seriesType;
        std::vector<int> composed;
        std::vector<std::vector<int>> stored;
    } cases[] = {
        {1, 36, {}, {{3, 7}}},       // detection without a composed tuple
        {1, 40, {}, {}},             //
        {2, 40, {3, 7, 12}, {}},     // recognition with a tuple but nothing stored
        {2, 36, {}, {{3, 7}, {5}}},  // recognition with stored subsets but no tuple
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "task " << c.task << ", series type " << c.seriesType << ", "
                                        << c.composed.size() << " composed, " << c.stored.size() << " stored");
        setComposed(c.composed);
        setStored(c.stored);
        Scoped<uint16_t> task(wTaskType, c.task);
        Scoped<uint16_t> type(wSeriesType, c.seriesType);
        dwScreenMode = 5;
        ASSERT_NE(lpChainsHeader, nullptr);
        // The labels and the count are noted before the command. Finding them unchanged afterwards
        // shows that the pass turned to the subset screen without a search writing into the
        // header.
        const uint16_t labelType = lpChainsHeader->wSeriesType;
        const uint16_t labelTask = lpChainsHeader->wProcessingTask;
        const uint16_t stored = lpChainsHeader->wPretenders;

        std::vector<Box> boxes = sendCommand(205);
        EXPECT_TRUE(boxes.empty()) << boxTexts(boxes);
        EXPECT_EQ(dwScreenMode, 9);
        EXPECT_EQ(lpChainsHeader->wSeriesType, labelType);
        EXPECT_EQ(lpChainsHeader->wProcessingTask, labelTask);
        EXPECT_EQ(lpChainsHeader->wPretenders, stored);
        // The composed tuple and the reserve are left as they were.
        EXPECT_EQ(selectedSubsetCount, static_cast<int32_t>(c.composed.size()));
        EXPECT_EQ(selectedSubsetArrayCount, static_cast<int32_t>(c.stored.size()));
    }
}

TEST_F(TupleChain, RefusedSynthesisEndsThePassAndKeepsTheHeldSeries)
{
    struct Case {
        const char *what;
        uint16_t seriesType;
        uint16_t requested, fewest;  // request and the fewest pulses of the settings
        uint16_t tmin;
    } cases[] = {
        {"no pulse asked for", 1, 0, 0, 40},
        {"least distance above the greatest, known count", 1, 18, 6, 200},
        {"least distance above the greatest, drawn count", 8, 18, 6, 200},
        {"least distance above the greatest, tuples", 36, 18, 6, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scoped<uint16_t> task(wProcessingTask, 4);
        Scoped<uint16_t> type(wSeriesType, c.seriesType);
        Scoped<uint16_t> request(wPulsesRequested, c.requested);
        Scoped<uint16_t> fewest(wPulsesMin, c.fewest);
        // The value 200 lies above wTmax, which is 181 at the start of a run, so no distance
        // satisfies both limits.
        Scoped<uint16_t> tmin(wTmin, c.tmin);
        dwScreenMode = 5;
        SeriesHeader *held = lpCutOffSeriesHeader;
        ASSERT_NE(held, nullptr);
        // The samples are copied, since an unchanged pointer alone would not show that a refused
        // synthesis had written into the held series.
        const std::vector<int16_t> pure(held->lpPureData, held->lpPureData + held->dwSeriesSize);
        const std::vector<int16_t> noisy(held->lpNoisyData, held->lpNoisyData + held->dwSeriesSize);
        const int16_t noiseSeed = wNoiseSeed;

        std::vector<Box> boxes = sendCommand(216);
        // The specific reason comes first and the general refusal last. Looking at the front and
        // the back leaves open how many boxes a reason takes.
        ASSERT_GE(boxes.size(), 2u) << "the refusal gives its reason first\n" << boxTexts(boxes);
        EXPECT_NE(boxes.front().text, "Не могу создать ряд!");
        EXPECT_EQ(boxes.back().text, "Не могу создать ряд!");
        EXPECT_EQ(boxes.back().caption, "CM_INFO");
        EXPECT_EQ(boxes.back().owner, hMainWnd);
        EXPECT_EQ(lpCutOffSeriesHeader, held);
        EXPECT_EQ(std::vector<int16_t>(held->lpPureData, held->lpPureData + held->dwSeriesSize), pure);
        EXPECT_EQ(std::vector<int16_t>(held->lpNoisyData, held->lpNoisyData + held->dwSeriesSize), noisy);
        EXPECT_EQ(wNoiseSeed, noiseSeed) << "noise was added to the old series";
        EXPECT_EQ(dwScreenMode, 5) << "the old series was processed as a new one";
    }
    // Valid settings build a new series again.
    Scoped<uint16_t> task(wTaskType, 4);
    Scoped<uint16_t> type(wSeriesType, 1);
    std::vector<Box> boxes = sendCommand(205);
    EXPECT_TRUE(boxes.empty()) << boxTexts(boxes);
    EXPECT_EQ(dwScreenMode, 6);
}

TEST_F(TupleChain, SubsetArraysWithoutMemoryAreNotHeld)
{
    // Allocation k of a fresh preparation fails.
    const char *messages[] = {
        "Нет памяти для possibleSubsetRect!",       "Нет памяти для selectedSubset!",
        "Нет памяти для selectedSubsetArraySize!", "Нет памяти для possibleSubsetArrayRect!",
        "Нет памяти для possibleSubsetRect!",       "Нет памяти для selectedSubset!",
        "Нет памяти для selectedSubset!",
    };
    // Pass k makes allocation k fail and expects messages[k - 1]. Some texts occur more than once,
    // such as those for k = 1 and k = 5, so the place in the list matters and not the text alone.
    for (int k = 1; k <= 7; ++k) {
        SCOPED_TRACE(k);
        // A preparation keeps arrays that it finds, so they have to be gone before allocation k
        // can be reached.
        freeSubsetArrays();
        BoxCatcher catcher;
        int32_t made;
        {
            // The block ends the forced failure before the checks and the command below, which
            // need memory of their own.
            AllocFailure fail(k);
            made = prepareSubsetArrays(hMainWnd);
        }
        EXPECT_EQ(made, 0);
        ASSERT_EQ(catcher.boxes.size(), 1u) << catcher.summary();
        EXPECT_EQ(catcher.boxes[0].text, messages[k - 1]);
        EXPECT_EQ(catcher.boxes[0].caption, "");
        // A preparation holds everything or nothing. At k = 7 six allocations have succeeded, yet
        // no pointer, capacity or count may show them.
        EXPECT_EQ(selectedSubsetCapacity, 0);
        EXPECT_EQ(selectedSubsetArrayCapacity, 0);
        EXPECT_EQ(selectedSubsetCount, 0);
        EXPECT_EQ(selectedSubsetArrayCount, 0);
        EXPECT_EQ(selectedSubset, nullptr);
        EXPECT_EQ(selectedSubsetArray, nullptr);
        EXPECT_EQ(possibleSubsetArrayRect, nullptr);
        EXPECT_EQ(selectedSubsetArraySize, nullptr);
        EXPECT_EQ(possibleSubsetRect, nullptr);

        // Processing a tuple task meanwhile goes to the subset screen.
        Scoped<uint16_t> effective(wProcessingTask, 40);
        dwScreenMode = 5;
        EXPECT_TRUE(sendCommand(210).empty());
        EXPECT_EQ(dwScreenMode, 9);
    }
    // The next preparation makes them, and a second one keeps what they hold.
    ASSERT_EQ(prepareSubsetArrays(hMainWnd), 1);
    setComposed({4, 8});
    setStored({{1, 2, 3}});
    // Compared after the second preparation: the same address means that the array was kept and
    // not made again with equal contents.
    const int32_t *composed = selectedSubset;
    EXPECT_EQ(prepareSubsetArrays(hMainWnd), 1);
    EXPECT_EQ(selectedSubset, composed);
    EXPECT_EQ(selectedSubsetCount, 2);
    EXPECT_EQ(selectedSubset[1], 8);
    EXPECT_EQ(selectedSubsetArrayCount, 1);
    EXPECT_EQ(selectedSubsetArray[0][2], 3);
    // The rows, their frames and the strip after them do not overlap.
    for (int32_t i = 0; i + 1 < selectedSubsetArrayCapacity; ++i) {
        // A row takes one place more than its elements. With a capacity of 10 the next row begins
        // 11 places on, and place 10 of a rectangle row is the frame of the whole subset.
        EXPECT_EQ(possibleSubsetArrayRect[i + 1] - possibleSubsetArrayRect[i], selectedSubsetCapacity + 1);
        EXPECT_EQ(selectedSubsetArray[i + 1] - selectedSubsetArray[i], selectedSubsetCapacity + 1);
    }
    // The frame of the last row is the highest place used by the rows, so the strip has to begin
    // after it.
    EXPECT_GT(subsetStripRect, &possibleSubsetArrayRect[selectedSubsetArrayCapacity - 1][selectedSubsetCapacity]);
}

// Whether the pending update region of the main window covers the point.
bool pending(int x, int y)
{
    // GetUpdateRgn copies into an existing region, hence the empty one made first. FALSE keeps the
    // background from being erased, and the query validates nothing, so several points can be
    // asked in turn.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    const int kind = GetUpdateRgn(hMainWnd, region, FALSE);
    const bool inside = kind != NULLREGION && kind != ERROR && PtInRegion(region, x, y);
    DeleteObject(region);
    return inside;
}

TEST_F(TupleChain, SubsetPanelAndReserveFramesAreRepainted)
{
    const int32_t S = selectedSubsetCapacity;
    // Place S of each row is its frame. The frames are 30 wide at steps of 40: frame 0 covers x
    // from 10 to 39 and frame 1 from 50 to 79, so 25 + 40 * k lies inside and 45 + 40 * k in the
    // gap behind it.
    for (int32_t k = 0; k < selectedSubsetArrayCapacity; ++k)
        possibleSubsetArrayRect[k][S] = RECT{10 + 40 * k, 500, 40 + 40 * k, 530};
    possibleSubsetArrayRect[0][0] = RECT{10, 560, 40, 590};  // an element box, not a frame
    selectedSubsetPanelRect = RECT{600, 400, 700, 450};

    pumpPending();
    // Empties the update region, so what is pending later was asked for by the command.
    ValidateRect(hMainWnd, nullptr);
    // No messages are pumped between the command and the checks, since a WM_PAINT handled there
    // would empty the region being read.
    SendMessageA(hMainWnd, WM_COMMAND, 221, 0);
    EXPECT_TRUE(pending(650, 425));
    EXPECT_FALSE(pending(25, 515));

    // Without this the panel would still be pending from 221, and its check after 224 would prove
    // nothing.
    ValidateRect(hMainWnd, nullptr);
    SendMessageA(hMainWnd, WM_COMMAND, 224, 0);
    for (int32_t k = 0; k < selectedSubsetArrayCapacity; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(pending(25 + 40 * k, 515));
        EXPECT_FALSE(pending(45 + 40 * k, 515)) << "between two frames";
    }
    EXPECT_FALSE(pending(25, 575)) << "an element box was repainted";
    EXPECT_TRUE(pending(650, 425));

    // Without the arrays only the panel is asked for.
    freeSubsetArrays();
    // Drops what 224 asked for earlier; the frames would otherwise still be pending although their
    // rectangles are gone.
    ValidateRect(hMainWnd, nullptr);
    SendMessageA(hMainWnd, WM_COMMAND, 224, 0);
    EXPECT_TRUE(pending(650, 425));
    EXPECT_FALSE(pending(25, 515));
    ValidateRect(hMainWnd, nullptr);
}

// Runs in a process of its own: the window is gone afterwards.
TEST(TupleChainExit, ClosingTheWindowReleasesTheSubsetArrays)
{
    HWND w = programWindow();
    ASSERT_NE(w, nullptr);
    {
        BoxCatcher catcher;
        ASSERT_EQ(prepareSubsetArrays(w), 1) << catcher.summary();
    }
    ButtonsWhileSelectedSubsetRect = kvAllocArray<RECT>(8);  // as the first paint of the screen makes it
    ASSERT_NE(ButtonsWhileSelectedSubsetRect, nullptr);
    setComposed({2, 4});
    setStored({{1, 2}, {3}});
    // A quit message from earlier would satisfy the check below even if closing the window posted
    // none.
    takeQuitMessage();
    std::vector<Box> boxes = sendCommand(204);
    EXPECT_TRUE(boxes.empty()) << boxTexts(boxes);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_TRUE(takeQuitMessage());
    EXPECT_EQ(selectedSubset, nullptr);
    EXPECT_EQ(selectedSubsetMarks, nullptr);
    EXPECT_EQ(possibleSubsetRect, nullptr);
    EXPECT_EQ(selectedSubsetArray, nullptr);
    EXPECT_EQ(selectedSubsetArraySize, nullptr);
    EXPECT_EQ(possibleSubsetArrayRect, nullptr);
    EXPECT_EQ(subsetStripRect, nullptr);
    EXPECT_EQ(ButtonsWhileSelectedSubsetRect, nullptr);
    EXPECT_EQ(selectedSubsetCapacity, 0);
    EXPECT_EQ(selectedSubsetCount, 0);
    EXPECT_EQ(selectedSubsetArrayCount, 0);
}

}  // namespace
