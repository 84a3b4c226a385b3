/*
 * Stores a sequence as a table of short lists, so that copies and single-item edits of a long list
 * stay cheap through Qt's implicit sharing. An index is split by division into block and position,
 * which works only while every block but the last is full. Adding and removing at the end keep
 * that rule in place; insertion, removal elsewhere and resizing go through _edit, which flattens
 * the list, changes it and cuts it into blocks again. Iterators hold a list and an index, so their
 * access takes the same route as operator[].
 */
#pragma once

#include <QList>

#include <algorithm>
#include <compare>
#include <initializer_list>
#include <iterator>
#include <type_traits>

namespace kvq {

// A list with QList's value semantics whose items are stored in blocks of a fixed size, each
// implicitly shared on its own. Copies share every block; changing one item of a copy copies
// the table of blocks and that item's block, not the whole list. Every block but the last is
// full and none is empty, so two lists with equal items have equal blocks.
template <class T> class BlockList {
public:
    // Indexing, size and _assign all build on this number: item 70 lies in block 70 / 32 = 2 at
    // position 70 % 32 = 6.
    static constexpr qsizetype blockSize = 32;

    using value_type = T;
    using size_type = qsizetype;
    using difference_type = qsizetype;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;

    // A position is a list pointer and an index, not the address of an item, so it still names the
    // same place after a write has copied a block. The list must outlive it. Comparison and
    // subtraction look at the index alone, so iterators of different lists must not be mixed.
    template <bool Const> class Iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = qsizetype;
        using pointer = std::conditional_t<Const, const T*, T*>;
        using reference = std::conditional_t<Const, const T&, T&>;

        Iterator() = default;
        Iterator(std::conditional_t<Const, const BlockList*, BlockList*> list, qsizetype i)
            : _list(list)
            , _i(i)
        {
        }
        // A mutable iterator converts to a constant one.
        template <bool C = Const, class = std::enable_if_t<C>>
        Iterator(const Iterator<false>& other)
            : _list(other._list)
            , _i(other._i)
        {
        }

        reference operator*() const { return (*_list)[_i]; }
        pointer operator->() const { return &(*_list)[_i]; }
        reference operator[](qsizetype n) const { return (*_list)[_i + n]; }
        Iterator& operator++() { return ++_i, *this; }
        Iterator operator++(int) { return Iterator(_list, _i++); }
        Iterator& operator--() { return --_i, *this; }
        Iterator operator--(int) { return Iterator(_list, _i--); }
        Iterator& operator+=(qsizetype n) { return _i += n, *this; }
        Iterator& operator-=(qsizetype n) { return _i -= n, *this; }
        friend Iterator operator+(Iterator it, qsizetype n) { return it += n; }
        friend Iterator operator+(qsizetype n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, qsizetype n) { return it -= n; }
        friend qsizetype operator-(const Iterator& a, const Iterator& b) { return a._i - b._i; }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a._i == b._i; }
        friend auto operator<=>(const Iterator& a, const Iterator& b) { return a._i <=> b._i; }

    private:
        friend class BlockList;
        // Lets the converting constructor of the constant iterator read the private fields of the
        // mutable one.
        friend class Iterator<!Const>;
        std::conditional_t<Const, const BlockList*, BlockList*> _list = nullptr;
        qsizetype _i = 0;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    BlockList() = default;
    BlockList(std::initializer_list<T> items) { _assign(items.begin(), items.end()); }
    BlockList(const QList<T>& items) { _assign(items.cbegin(), items.cend()); }
    operator QList<T>() const { return toList(); }

    QList<T> toList() const
    {
        // A single block already is the whole list, so it is returned shared, without copying
        // items. An empty list has no block and falls through to the empty result below.
        if (_blocks.size() == 1)
            return _blocks.constFirst();
        QList<T> out;
        out.reserve(size());
        for (const QList<T>& block : _blocks)
            out.append(block);
        return out;
    }
    // The storage blocks, for comparing lists block by block: blocks that share their data hold
    // equal items.
    const QList<QList<T>>& blocks() const { return _blocks; }

    qsizetype size() const
    {
        // Only the last block has to be measured: three blocks with 5 items in the last give 2 *
        // 32 + 5 = 69.
        return _blocks.isEmpty() ? 0 : (_blocks.size() - 1) * blockSize + _blocks.constLast().size();
    }
    qsizetype count() const { return size(); }
    qsizetype length() const { return size(); }
    // Enough because no block is ever left empty: a list without items has no blocks.
    bool isEmpty() const { return _blocks.isEmpty(); }
    bool empty() const { return isEmpty(); }

    // The caller must keep i within 0 to size() - 1; value is the accessor that checks the range
    // and answers with a default item outside it.
    const T& at(qsizetype i) const { return _blocks.at(i / blockSize).at(i % blockSize); }
    const T& operator[](qsizetype i) const { return at(i); }
    // Copies the item's block (and the table of blocks) if a copy of the list shares it.
    T& operator[](qsizetype i) { return _blocks[i / blockSize][i % blockSize]; }
    const T& first() const { return at(0); }
    const T& last() const { return at(size() - 1); }
    const T& constFirst() const { return at(0); }
    const T& constLast() const { return at(size() - 1); }
    T& first() { return (*this)[0]; }
    T& last() { return (*this)[size() - 1]; }
    T value(qsizetype i) const { return i >= 0 && i < size() ? at(i) : T(); }

    // Iterating a non-constant list copies each shared block it reaches: iterate a constant one
    // (std::as_const) to read.
    iterator begin() { return iterator(this, 0); }
    // The size is read at the time of the call, so an end iterator taken before an append no
    // longer marks the end.
    iterator end() { return iterator(this, size()); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    const_reverse_iterator crbegin() const { return rbegin(); }
    const_reverse_iterator crend() const { return rend(); }

    void append(const T& item)
    {
        // A full last block is left alone and a new one begun, so item 33 opens the second block.
        // The test goes through constLast because last would detach the block just for looking at
        // it.
        if (_blocks.isEmpty() || _blocks.constLast().size() == blockSize)
            _blocks.append(QList<T> { item });
        else
            _blocks.last().append(item);
    }
    void append(const QList<T>& items)
    {
        for (const T& item : items)
            append(item);
    }
    void push_back(const T& item) { append(item); }
    BlockList& operator<<(const T& item) { return append(item), *this; }
    BlockList& operator+=(const T& item) { return append(item), *this; }
    // The list must not be empty. A block that has lost its final item is taken out of the table,
    // since isEmpty and size rely on there being no empty block.
    void removeLast()
    {
        _blocks.last().removeLast();
        if (_blocks.constLast().isEmpty())
            _blocks.removeLast();
    }
    void clear() { _blocks.clear(); }
    // Has no effect; blocks are made as items arrive.
    void reserve(qsizetype) { }

    // Changes that shift items rebuild the blocks.
    void insert(qsizetype i, const T& item)
    {
        // item may refer to an item of this same list, because the old blocks stay in place until
        // the change is done and _assign replaces them.
        _edit([&](QList<T>& l) { l.insert(i, item); });
    }
    void removeAt(qsizetype i)
    {
        _edit([&](QList<T>& l) { l.removeAt(i); });
    }
    void removeFirst() { removeAt(0); }
    void resize(qsizetype n)
    {
        // Growing fills up with default-constructed items, as QList does; shrinking drops items
        // from the end.
        _edit([&](QList<T>& l) { l.resize(n); });
    }
    template <class Pred> qsizetype removeIf(Pred pred)
    {
        // Looking first means that a call with nothing to remove leaves the blocks shared with
        // other copies, whereas _edit would rebuild them all. pred can see an item twice, so it
        // has to give the same answer each time.
        if (std::none_of(cbegin(), cend(), pred))
            return 0;
        qsizetype removed = 0;
        _edit([&](QList<T>& l) { removed = l.removeIf(pred); });
        return removed;
    }

    // Both lists are cut at the same places, so comparing the tables is comparing the items, and
    // QList passes quickly over blocks that share their data.
    friend bool operator==(const BlockList& a, const BlockList& b) { return a._blocks == b._blocks; }
    friend bool operator==(const BlockList& a, const QList<T>& b)
    {
        // A QList has no such blocks, so items are compared one by one. The sizes come first
        // because std::equal reads as many items from b as a has.
        return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin());
    }

private:
    // Cuts a range into full blocks and a remainder: 70 items become 32, 32 and 6, and an empty
    // range leaves no block. The range needs random access iterators and must be kept alive by
    // something other than this list, whose blocks are cleared first.
    template <class It> void _assign(It first, It last)
    {
        _blocks.clear();
        while (first != last) {
            const It end = std::distance(first, last) > blockSize ? first + blockSize : last;
            _blocks.append(QList<T>(first, end));
            first = end;
        }
    }
    // change receives a plain QList and needs to know nothing of blocks. items holds its own
    // reference to the data, so it survives the clearing in _assign even when toList returned the
    // only block. The cost grows with the whole list, however small the change.
    template <class F> void _edit(F change)
    {
        QList<T> items = toList();
        change(items);
        _assign(items.cbegin(), items.cend());
    }

    QList<QList<T>> _blocks;
};

} // namespace kvq
