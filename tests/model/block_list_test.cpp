/*
 * Compares BlockList with QList, which serves as the model answer, and checks that copies share
 * blocks until one of them is edited. The first test runs a table of edits on both containers and
 * compares items, size and equality. The second looks at the addresses of the blocks to see which
 * were copied.
 */
#include "model/block_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

using namespace kvq;

namespace {

QList<int> numbers(int n)
{
    QList<int> out(n);
    std::iota(out.begin(), out.end(), 0);
    return out;
}

// One edit in two forms, since each container needs its own function type. The two must mean the
// same, as with the iterator edit, which is a plain index on the QList side.
struct Edit {
    const char* name;
    std::function<void(BlockList<int>&)> onBlocks;
    std::function<void(QList<int>&)> onList;
};

} // namespace

// Every edit gives the items QList gives, on lists that span several blocks, and leaves a copy
// taken before it as it was.
TEST(BlockList, EditsMatchQListAndLeaveCopiesAlone)
{
    const auto even = [](int v) { return v % 2 == 0; };
    const Edit edits[] = {
        { "set in a later block", [](auto& l) { l[40] = -1; }, [](auto& l) { l[40] = -1; } },
        { "set through an iterator", [](auto& l) { *(l.begin() + 33) = -1; }, [](auto& l) { l[33] = -1; } },
        { "append past a full block", [](auto& l) { l.append(99); }, [](auto& l) { l.append(99); } },
        { "remove the last", [](auto& l) { l.removeLast(); }, [](auto& l) { l.removeLast(); } },
        { "insert in the middle", [](auto& l) { l.insert(5, 99); }, [](auto& l) { l.insert(5, 99); } },
        { "remove the first", [](auto& l) { l.removeFirst(); }, [](auto& l) { l.removeFirst(); } },
        { "remove where", [&](auto& l) { l.removeIf(even); }, [&](auto& l) { l.removeIf(even); } },
        { "shrink", [](auto& l) { l.resize(31); }, [](auto& l) { l.resize(31); } },
        { "clear", [](auto& l) { l.clear(); }, [](auto& l) { l.clear(); } },
    };
    // Two full blocks and one item more, so removing the last item empties the third block.
    const QList<int> start = numbers(2 * BlockList<int>::blockSize + 1);
    for (const Edit& e : edits) {
        const BlockList<int> before(start);
        BlockList<int> edited = before;
        QList<int> expected = start;
        e.onBlocks(edited);
        e.onList(expected);
        EXPECT_EQ(edited.toList(), expected) << e.name;
        EXPECT_EQ(edited.size(), expected.size()) << e.name;
        EXPECT_EQ(before.toList(), start) << e.name;
        // Built afresh from the same items, the list compares equal block by block.
        EXPECT_TRUE(edited == BlockList<int>(expected)) << e.name;
        // Comparing with the old copy must say "equal" exactly when the model list did not change
        // either.
        EXPECT_EQ(edited == before, expected == start) << e.name;
    }
}

TEST(BlockList, AnEditCopiesOnlyTheChangedBlock)
{
    const BlockList<int> before(numbers(3 * BlockList<int>::blockSize));
    BlockList<int> edited = before;
    // This is the second item of the middle block, so blocks 0 and 2 must stay shared while block
    // 1 gets storage of its own.
    edited[BlockList<int>::blockSize + 1] = -1;
    // constData does not detach a shared list, so taking the addresses cannot itself cause the
    // copy being tested for.
    for (int k : { 0, 2 })
        EXPECT_EQ(edited.blocks()[k].constData(), before.blocks()[k].constData()) << k;
    EXPECT_NE(edited.blocks()[1].constData(), before.blocks()[1].constData());
    EXPECT_FALSE(edited == before);
}
