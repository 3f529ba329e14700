// The table layer's index tags, built in memory from their key expressions: compiling the
// expressions to pieces of the record, the keys, the order of each tag, the seeks on it, and
// the WHILE scope that ends a movement.
#include "DbfTable.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>

#include "CodePage850.h"
#include "DbfInternal.h"
#include "Text.h"

using namespace DbfLayout;

// ---------------------------------------------------------------------------------------------
// Tags: key expressions compiled to pieces of the record

namespace {

// One token of a key expression; text keeps a name or a run of digits as written, and End means
// the input is used up.
struct Token {
    enum Kind { Name, Number, Plus, Open, Close, Comma, End } kind;
    std::string text;
};

// Splits a key expression into tokens on demand: T holds the current token and Next() moves past
// it, so the parser looks one token ahead and never backs up.
class ExpressionReader {
public:
    // Reads the first token at once, so T is valid before parsing starts. S is held by reference,
    // so the expression must outlive the reader.
    explicit ExpressionReader(const std::string &s) : S(s) { Next(); }
    Token T{Token::End, ""};

    // Skips blanks and tabs, then reads a name (a letter or _ first), a run of digits, or one of +
    // ( ) ,. Any other character throws a std::string, which CompileTag reports as BadTag.
    void Next()
    {
        while (I < S.size() && (S[I] == ' ' || S[I] == '\t')) ++I;
        if (I >= S.size()) {
            T = {Token::End, ""};
            return;
        }
        const char c = S[I];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            const size_t b = I;
            while (I < S.size() && (std::isalnum(static_cast<unsigned char>(S[I])) || S[I] == '_')) ++I;
            T = {Token::Name, S.substr(b, I - b)};
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            const size_t b = I;
            while (I < S.size() && std::isdigit(static_cast<unsigned char>(S[I]))) ++I;
            T = {Token::Number, S.substr(b, I - b)};
        } else {
            ++I;
            switch (c) {
            case '+': T = {Token::Plus, "+"}; break;
            case '(': T = {Token::Open, "("}; break;
            case ')': T = {Token::Close, ")"}; break;
            case ',': T = {Token::Comma, ","}; break;
            default: throw std::string("the character '") + c + "' is not understood";
            }
        }
    }

private:
    const std::string &S;
    size_t I = 0;
};

} // namespace

// Parses by recursive descent: expr is term { + term }, and a term is a field, a parenthesised
// expr, UPPER(expr) or LEFT(expr, n). The result is record byte ranges, stored in ix as segments
// of at most MaxKey bytes in all. With NAME at offset 1, width 20, and CITY at 21, width 15,
// "UPPER(NAME)+CITY" gives {1, 20, upper} and {21, 15}, with KeyLen 35.
void TDbfTable::CompileTag(const TDbfTag &tag, Index &ix) const
{
    // A byte range of the record, and whether its bytes are upper-cased when a key is made.
    struct Piece {
        int Offset, Length;
        bool Upper;
    };
    using Pieces = std::vector<Piece>;
    ExpressionReader r(tag.Expression);

    // Consumes one token of kind k, or throws a message naming what was wanted.
    auto expect = [&](Token::Kind k, const char *what) {
        if (r.T.kind != k) throw std::string("expected ") + what;
        r.Next();
    };
    // Declared ahead of term so that term can call back into it.
    std::function<Pieces()> expr;
    std::function<Pieces()> term = [&]() -> Pieces {
        if (r.T.kind == Token::Open) {
            r.Next();
            Pieces p = expr();
            expect(Token::Close, "')'");
            return p;
        }
        if (r.T.kind != Token::Name) throw std::string("expected a field or a function");
        const std::string name = r.T.text;
        r.Next();
        if (r.T.kind == Token::Open) {
            r.Next();
            Pieces p = expr();
            if (SameName(name, "UPPER")) {
                // UPPER marks every piece of its argument, however many fields it joins.
                for (auto &x : p) x.Upper = true;
            } else if (SameName(name, "LEFT")) {
                expect(Token::Comma, "',' in Left");
                if (r.T.kind != Token::Number || r.T.text.size() > 4) throw std::string("expected a length in Left");
                // LEFT(NAME+CITY, 25) with widths 20 and 15 keeps NAME's 20 bytes and CITY's first
                // 5; LEFT(x, 0) keeps nothing. More than four digits is refused before stoi.
                int keep = std::stoi(r.T.text);
                r.Next();
                Pieces cut;
                for (auto &x : p) {
                    if (keep <= 0) break;
                    cut.push_back({x.Offset, std::min(x.Length, keep), x.Upper});
                    keep -= x.Length;
                }
                p = cut;
            } else {
                throw "the function " + name + " is not supported";
            }
            expect(Token::Close, "')'");
            return p;
        }
        // A bare name is matched against the fields in any letter case and stands for the whole
        // field.
        for (const auto &f : FFields)
            if (SameName(f.Name, name)) return {{f.Offset, f.Width, false}};
        throw "the table has no field " + name;
    };
    expr = [&]() -> Pieces {
        Pieces p = term();
        while (r.T.kind == Token::Plus) {
            r.Next();
            Pieces q = term();
            p.insert(p.end(), q.begin(), q.end());
        }
        return p;
    };

    Pieces pieces;
    try {
        pieces = expr();
        // Tokens left over after a whole expression, as in "NAME)", fail the tag.
        if (r.T.kind != Token::End) throw std::string("unexpected '") + r.T.text + "'";
    } catch (const std::string &why) {
        Fail(TDbfErrorCode::BadTag, "Open", "tag " + tag.Name + " \"" + tag.Expression + "\": " + why);
    }
    ix.Name = UpperCase(tag.Name);
    ix.Segments.clear();
    ix.KeyLen = 0;
    // A key holds at most 100 characters: what lies past them is not part of it.
    for (const auto &p : pieces) {
        // Pieces of 60, 60 and 10 bytes give segments of 60 and 40; the third piece meets len 0
        // and ends the loop.
        const int len = std::min(p.Length, MaxKey - ix.KeyLen);
        if (len <= 0) break;
        ix.Segments.push_back({p.Offset, len, p.Upper});
        ix.KeyLen += len;
    }
    // Only LEFT(..., 0) over every piece leaves an empty key.
    if (ix.KeyLen == 0) Fail(TDbfErrorCode::BadTag, "Open", "tag " + tag.Name + " has an empty key");
}

// Writes the record's key into out, which needs room for ix.KeyLen bytes.
void TDbfTable::MakeKey(const Index &ix, uint32_t rec, char *out) const
{
    const char *r = Rec(rec);
    for (const auto &s : ix.Segments) {
        std::memcpy(out, r + s.Offset, static_cast<size_t>(s.Length));
        if (s.Upper)
            for (int i = 0; i < s.Length; ++i) out[i] = UpperChar(out[i]);
        out += s.Length;
    }
}

namespace {

// Key order, and record order among equal keys, so that a tag lists duplicates as they
// were added.
struct KeyLess {
    // The flat key array of one tag: record r's key begins at keys + r * len.
    const char *keys;
    size_t len;
    bool operator()(uint32_t a, uint32_t b) const
    {
        const int c = std::memcmp(keys + a * len, keys + b * len, len);
        // memcmp compares bytes as unsigned values; ties fall to the record number, so no two
        // entries compare equal.
        return c != 0 ? c < 0 : a < b;
    }
};

} // namespace

// Makes every key afresh and sorts all record numbers into ix.Order; the pending list empties
// because the new order already holds those records.
void TDbfTable::RebuildIndex(Index &ix)
{
    const auto len = static_cast<size_t>(ix.KeyLen);
    ix.Keys.assign(static_cast<size_t>(FCount) * len, 0);
    for (uint32_t r = 0; r < FCount; ++r) MakeKey(ix, r, ix.Keys.data() + r * len);
    ix.Order.resize(FCount);
    ix.Pending.clear();
    // The keys compared through an 8-byte head first: most pairs differ there, which keeps
    // the sort in cache.
    struct Entry {
        uint64_t head;
        uint32_t rec;
    };
    std::vector<Entry> entries(FCount);
    for (uint32_t r = 0; r < FCount; ++r) {
        uint64_t h = 0;
        const auto *k = reinterpret_cast<const unsigned char *>(ix.Keys.data() + r * len);
        // Packs the first eight key bytes high byte first, zero-filled past a shorter key: a
        // 2-byte key b0, b1 gives b0 << 56 | b1 << 48, so heads compare like memcmp.
        for (size_t i = 0; i < 8; ++i) h = (h << 8) | (i < len ? k[i] : 0);
        entries[r] = {h, r};
    }
    const char *keys = ix.Keys.data();
    std::sort(entries.begin(), entries.end(), [keys, len](const Entry &a, const Entry &b) {
        if (a.head != b.head) return a.head < b.head;
        // Only keys longer than eight bytes have a rest to compare; for shorter keys, equal heads
        // mean equal keys.
        if (len > 8) {
            const int c = std::memcmp(keys + a.rec * len + 8, keys + b.rec * len + 8, len - 8);
            if (c != 0) return c < 0;
        }
        // Equal keys keep record order, as KeyLess does, so Flush and Locate can search the
        // result.
        return a.rec < b.rec;
    });
    for (uint32_t i = 0; i < FCount; ++i) ix.Order[i] = entries[i].rec;
}

// Every tag compiles, and a repeated name fails, before any sort runs.
void TDbfTable::BuildIndexes()
{
    FIndexes.clear();
    for (const auto &tag : Tags) {
        Index ix;
        CompileTag(tag, ix);
        for (const auto &other : FIndexes)
            if (other.Name == ix.Name) Fail(TDbfErrorCode::BadTag, "Open", "the tag " + ix.Name + " comes twice");
        FIndexes.push_back(std::move(ix));
    }
    for (auto &ix : FIndexes) RebuildIndex(ix);
}

// Merges the records that AddRecords or ReplaceRec left pending, whose keys are already in
// ix.Keys. One record goes in by binary search; several are sorted and merged in one pass.
void TDbfTable::Flush(Index &ix)
{
    if (ix.Pending.empty()) return;
    const KeyLess less{ix.Keys.data(), static_cast<size_t>(ix.KeyLen)};
    if (ix.Pending.size() == 1) {
        const auto at = std::upper_bound(ix.Order.begin(), ix.Order.end(), ix.Pending[0], less);
        ix.Order.insert(at, ix.Pending[0]);
    } else {
        std::sort(ix.Pending.begin(), ix.Pending.end(), less);
        const size_t mid = ix.Order.size();
        ix.Order.insert(ix.Order.end(), ix.Pending.begin(), ix.Pending.end());
        std::inplace_merge(ix.Order.begin(), ix.Order.begin() + static_cast<std::ptrdiff_t>(mid), ix.Order.end(), less);
    }
    ix.Pending.clear();
}

void TDbfTable::FlushAll()
{
    for (auto &ix : FIndexes) Flush(ix);
}

// Since KeyLess orders by key and then record, lower_bound lands on rec itself, as long as its
// stored key is the one it was placed by and it is not pending.
size_t TDbfTable::Locate(const Index &ix, uint32_t rec) const
{
    const KeyLess less{ix.Keys.data(), static_cast<size_t>(ix.KeyLen)};
    return static_cast<size_t>(std::lower_bound(ix.Order.begin(), ix.Order.end(), rec, less) - ix.Order.begin());
}

void TDbfTable::Reindex()
{
    Guarded([&] {
        RequireOpen("Reindex");
        for (auto &ix : FIndexes) RebuildIndex(ix);
        Changed();
    });
}

// An empty name returns to record order; an unknown name fails and keeps the current order.
void TDbfTable::SetOrderToTag(const std::string &tag)
{
    Guarded([&] {
        RequireOpen("SetOrderToTag");
        int found = -1;
        if (!tag.empty()) {
            for (size_t i = 0; i < FIndexes.size(); ++i)
                if (FIndexes[i].Name == UpperCase(tag)) found = static_cast<int>(i);
            if (found < 0) Fail(TDbfErrorCode::NoTag, "SetOrderToTag", "no tag " + tag);
        }
        FTag = found;
        // At the end of the table, the end position moves to the end of the new order, for a
        // backward skip.
        if (FEof) FEofPos = OrderSize();
    });
}

std::string TDbfTable::OrderTag() const { return FTag < 0 ? std::string() : FIndexes[static_cast<size_t>(FTag)].Name; }

int TDbfTable::KeyLength() const { return FTag < 0 ? 0 : FIndexes[static_cast<size_t>(FTag)].KeyLen; }

// ---------------------------------------------------------------------------------------------
// The WHILE scope

bool TDbfTable::Holds(uint32_t rec) const
{
    // An empty scope holds every record; otherwise each term's field bytes must equal its padded
    // value.
    for (const auto &t : FScope) {
        // A value that cannot fit its field matches no record.
        if (!t.Possible) return false;
        if (std::memcmp(Rec(rec) + t.Offset, t.Value.data(), t.Value.size()) != 0) return false;
    }
    return true;
}

// Each value is converted by Latin1ToOem and padded with blanks to its field's width: width 5 and
// "AB" give "AB" followed by three blanks.
void TDbfTable::SetWhileTo(const TDbfScope &scope)
{
    Guarded([&] {
        RequireOpen("SetWhileTo");
        std::vector<ScopeTerm> terms;
        for (const auto &t : scope.Terms) {
            const auto &f = FFields[static_cast<size_t>(FieldIndex(t.Field, "SetWhileTo"))];
            std::string v = Latin1ToOem(t.Value);
            bool possible = true;
            if (v.size() > static_cast<size_t>(f.Width)) {
                // Extra text is allowed only as blanks; "ABCDEFG" in width 5 makes the term match
                // nothing.
                possible = v.find_first_not_of(' ', static_cast<size_t>(f.Width)) == std::string::npos;
                v.resize(static_cast<size_t>(f.Width));
            }
            v.resize(static_cast<size_t>(f.Width), ' ');
            terms.push_back({f.Offset, v, possible});
        }
        FScope = std::move(terms);
        // A cursor on a record outside the new scope goes to the end, at that record's place in
        // the order.
        if (!FScope.empty() && !FEof && FRec >= 0 && !Holds(static_cast<uint32_t>(FRec)))
            SetEof(PosOf(static_cast<uint32_t>(FRec)));
        Changed();
    });
}

// ---------------------------------------------------------------------------------------------
// Seeks

void TDbfTable::LoadLastForFailedSeek()
{
    // The record buffer holds the last record in the controlling order (within the scope).
    const size_t n = OrderSize();
    // Scans backward and stops at the first visible record in the scope; last keeps the first
    // visible record met, in case none is in the scope.
    size_t p = n;
    int64_t last = -1, lastInScope = -1;
    while (p > 0 && lastInScope < 0) {
        --p;
        const uint32_t r = At(p);
        if (!Visible(r)) continue;
        if (last < 0) last = r;
        if (FScope.empty() || Holds(r)) lastInScope = r;
    }
    const int64_t pick = lastInScope >= 0 ? lastInScope : last;
    // With no visible record, the buffer keeps what it held.
    if (pick >= 0) std::memcpy(FBuffer.data(), Rec(static_cast<uint32_t>(pick)), static_cast<size_t>(FRecLen));
}

// Searches the current tag for the first visible record whose key begins with the text. A match in
// the scope becomes current and true is returned; otherwise false, at the end (FindNear: the next
// key).
bool TDbfTable::Seek(const std::string &key, SeekMode mode, const char *op)
{
    RequireOpen(op);
    if (FTag < 0) Fail(TDbfErrorCode::NoIndex, op, "a seek needs an index tag");
    auto &ix = FIndexes[static_cast<size_t>(FTag)];
    Flush(ix);
    const auto len = static_cast<size_t>(ix.KeyLen);

    // The key is cut before conversion, and blanks past the key length are dropped.
    std::string text = Latin1ToOem(key.size() > static_cast<size_t>(MaxKey) ? key.substr(0, MaxKey) : key);
    if (text.size() > len && text.find_first_not_of(' ', len) == std::string::npos) text.resize(len);
    // Exact pads to the key length, so only a key of exactly those bytes matches; the others
    // compare just the text.
    if (mode == SeekMode::Exact && text.size() < len) text.resize(len, ' ');
    const size_t tl = text.size();

    // Stored key against the text: 0 when the key begins with it.
    auto compare = [&](uint32_t rec) {
        const int c = std::memcmp(ix.Keys.data() + rec * len, text.data(), std::min(len, tl));
        if (c != 0) return c;
        // With KeyLen 3, "ABCD" sorts after the key "ABC" and never matches it.
        return tl > len ? -1 : 0;
    };
    // The keys before the text form a prefix of the sorted order, and partition_point finds where
    // it ends.
    const auto lb = std::partition_point(ix.Order.begin(), ix.Order.end(), [&](uint32_t rec) { return compare(rec) < 0; });
    size_t p = static_cast<size_t>(lb - ix.Order.begin());
    const size_t n = ix.Order.size();
    while (p < n && !Visible(ix.Order[p])) ++p;

    FBof = false;
    bool found = false;
    if (p < n && compare(ix.Order[p]) == 0) {
        if (FScope.empty() || Holds(ix.Order[p])) {
            Land(p);
            found = true;
        } else {
            // A match outside the WHILE scope counts as not found.
            SetEof(n);
            LoadLastForFailedSeek();
        }
    } else if (mode == SeekMode::Near && p < n) {
        // FindNear lands on the next key but still returns false.
        if (FScope.empty() || Holds(ix.Order[p])) Land(p);
        else SetEof(p);
    } else {
        SetEof(n);
        LoadLastForFailedSeek();
    }
    Changed();
    return found;
}

bool TDbfTable::Find(const std::string &key)
{
    // With the halt off, a failure returns false, the same as a key that is not found.
    return Guarded(false, [&] { return Seek(key, SeekMode::Prefix, "Find"); });
}

bool TDbfTable::FindExact(const std::string &key)
{
    return Guarded(false, [&] { return Seek(key, SeekMode::Exact, "FindExact"); });
}

bool TDbfTable::FindNear(const std::string &key)
{
    return Guarded(false, [&] { return Seek(key, SeekMode::Near, "FindNear"); });
}

