// The table layer's cursor: the current record and its place in the controlling order, the
// movements, and the record buffer that the fields are read from and written to.
#include "DbfTable.h"

#include <algorithm>
#include <cstring>

#include "CodePage850.h"
#include "DbfInternal.h"
#include "Text.h"

using namespace DbfLayout;

// ---------------------------------------------------------------------------------------------
// Movement

uint32_t TDbfTable::At(size_t pos) const
{
    // Positions run over the controlling order: with no tag chosen (FTag below zero) a position is
    // the record number itself, otherwise the index's Order gives the record at that place.
    return FTag < 0 ? static_cast<uint32_t>(pos) : FIndexes[static_cast<size_t>(FTag)].Order[pos];
}

size_t TDbfTable::PosOf(uint32_t rec)
{
    // The inverse of At; the controlling index is flushed before Locate looks the record up in it.
    if (FTag < 0) return rec;
    auto &ix = FIndexes[static_cast<size_t>(FTag)];
    Flush(ix);
    return Locate(ix, rec);
}

void TDbfTable::Land(size_t pos)
{
    FRec = At(pos);
    FEof = false;
    FBof = false;
    // The stored record is copied into the buffer, so the fields read and written afterwards are
    // this record's.
    std::memcpy(FBuffer.data(), Rec(static_cast<uint32_t>(FRec)), static_cast<size_t>(FRecLen));
}

void TDbfTable::SetEof(size_t pos)
{
    FRec = -1;
    FEof = true;
    // FEofPos keeps the order position where the end was reached; a later Skip backwards starts
    // from it.
    FEofPos = pos;
}

void TDbfTable::Changed()
{
    // Only while no DisableControls is outstanding: after two disables, the first enable stays
    // silent and the second makes one call.
    if (FControlsOff == 0 && OnDataChange) OnDataChange();
}

void TDbfTable::DisableControls() { ++FControlsOff; }

void TDbfTable::EnableControls()
{
    if (FControlsOff > 0 && --FControlsOff == 0) Changed();
}

void TDbfTable::First()
{
    Guarded([&] {
        RequireOpen("First");
        if (FTag >= 0) Flush(FIndexes[static_cast<size_t>(FTag)]);
        const size_t n = OrderSize();
        size_t p = 0;
        while (p < n && !Visible(At(p))) ++p;
        FBof = false;
        // No visible record at all: the end is at the order's size and the buffer is blanked, so
        // fields read as spaces.
        if (p == n) {
            SetEof(n);
            std::fill(FBuffer.begin(), FBuffer.end(), ' ');
        } else if (!FScope.empty() && !Holds(At(p))) {
            SetEof(p);
        } else {
            Land(p);
        }
        Changed();
    });
}

void TDbfTable::Skip(int n)
{
    Guarded([&] {
        RequireOpen("Skip");
        const size_t size = OrderSize();
        // Each step goes on from the current record's position, passing invisible records; steps
        // stop once the end is reached.
        for (; n > 0 && !FEof; --n) {
            size_t p = PosOf(static_cast<uint32_t>(FRec)) + 1;
            while (p < size && !Visible(At(p))) ++p;
            if (p == size) SetEof(size);
            else if (!FScope.empty() && !Holds(At(p))) SetEof(p); // the WHILE scope ends here
            else Land(p);
        }
        for (; n < 0; ++n) {
            if (FTag >= 0) Flush(FIndexes[static_cast<size_t>(FTag)]);
            // From the end, the walk starts at the remembered position, clamped to the order's
            // present size.
            size_t p = FEof ? std::min(FEofPos, size) : PosOf(static_cast<uint32_t>(FRec));
            bool moved = false;
            while (p > 0) {
                --p;
                if (Visible(At(p))) {
                    Land(p);
                    moved = true;
                    break;
                }
            }
            // Nothing visible before it: the current record stays as it was, FBof is set and the
            // remaining steps are dropped.
            if (!moved) {
                FBof = true;
                break;
            }
        }
        Changed();
    });
}

void TDbfTable::Go(int recNo)
{
    Guarded([&] {
        RequireOpen("Go");
        // recNo counts from 1 in physical order; the controlling order and the scope play no part
        // here.
        if (recNo < 1 || static_cast<uint32_t>(recNo) > FCount)
            Fail(TDbfErrorCode::BadRecNo, "Go", "record " + std::to_string(recNo) + " of " + std::to_string(FCount));
        const auto rec = static_cast<uint32_t>(recNo - 1);
        if (!Visible(rec)) Fail(TDbfErrorCode::DeletedRecord, "Go", "record " + std::to_string(recNo));
        FRec = rec;
        FEof = false;
        FBof = false;
        std::memcpy(FBuffer.data(), Rec(rec), static_cast<size_t>(FRecLen));
        Changed();
    });
}

int TDbfTable::RecNo() const
{
    if (FFd < 0) return 0;
    // At the end the number is one past the last record, as in dBase; a closed table gives 0.
    return FEof ? static_cast<int>(FCount) + 1 : static_cast<int>(FRec) + 1;
}

// ---------------------------------------------------------------------------------------------
// The record buffer

int TDbfTable::FieldIndex(const std::string &name, const char *op) const
{
    for (size_t i = 0; i < FFields.size(); ++i)
        if (SameName(FFields[i].Name, name)) return static_cast<int>(i);
    // Reached only when no field matches in any letter case.
    Fail(TDbfErrorCode::NoField, op, "no field " + name);
}

std::string TDbfTable::GetField(const std::string &name) const
{
    return Guarded(std::string(), [&] {
        RequireOpen("GetField");
        const auto &f = FFields[static_cast<size_t>(FieldIndex(name, "GetField"))];
        return OemToLatin1(std::string(FBuffer.data() + f.Offset, static_cast<size_t>(f.Width)));
    });
}

void TDbfTable::SetField(const std::string &name, const std::string &text)
{
    Guarded([&] {
        RequireOpen("SetField");
        const auto &f = FFields[static_cast<size_t>(FieldIndex(name, "SetField"))];
        const auto width = static_cast<size_t>(f.Width);
        // A longer text is accepted only where the excess is spaces: "ab  " fits a width of 2,
        // "abc" fails.
        if (text.size() > width && text.find_first_not_of(' ', width) != std::string::npos)
            Fail(TDbfErrorCode::TooLong, "SetField",
                 "the text for " + f.Name + " has " + std::to_string(text.size()) + " characters; the field holds " + std::to_string(width));
        char *to = FBuffer.data() + f.Offset;
        const size_t n = std::min(width, text.size());
        std::memcpy(to, text.data(), n);
        std::memset(to + n, ' ', width - n);
        // Only the copied text is converted to code page 850; the padding stays spaces.
        Latin1ToOem(to, n);
    });
}

void TDbfTable::ClearRecord()
{
    Guarded([&] {
        RequireOpen("ClearRecord");
        std::fill(FBuffer.begin(), FBuffer.end(), ' ');
    });
}

