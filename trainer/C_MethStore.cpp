/*
 * Sets up the trainer's methods: Build makes the swaps and then the rows, LoadMethods fills a
 * one-based method list from a fixed table, and RoundsNotation gives the symbols of bells 1 to
 * Bells in order.
 */
#include "C_MethStore.h"

void TMethStore::Build()
{
    // The swaps are built before GenerateRows runs, so the rows come after them.
    BuildSwaps();
    GenerateRows(); // the trainer keeps no flag for a course cut short
}

void LoadMethods(TMethodList &Methods)
{
    // Each entry holds a bell count, a name and a notation string; the table is set up once, on
    // the first call, and copied into the list on every call.
    static const TMethodEntry table[MethodCount] = {
        {4, "Plain Hunt Singles", "3.1.3 LE1"},
        {4, "Plain Hunt Minimus", "-1-1 LE1"},
        {4, "Plain Bob Minimus", "-1-1 LE2"},
        {4, "Kent TB Minimus", "34-34.1-2-1 LE1"},
        {6, "Plain Hunt Doubles", "5.1.5.1.5 LE1"},
        {6, "Plain Bob Doubles", "5.1.5.1.5 LE25"},
        {6, "Grandsire Doubles", "3.1.5.1.5.1.5.1.5.1"},
        {6, "Stedman Doubles", "3.1.5.3.1.3 LE1"},
        {6, "Plain Hunt Minor", "-1-1-1 LE1"},
        {6, "Plain Bob Minor", "-1-1-1 LE2"},
        {6, "Little Bob Minor", "-1-4 LE2"},
        {6, "Cambridge S Minor", "-3-4-2-3-4-5 LE2"},
        {8, "Plain Hunt Triples", "7.1.7.1.7.1.7 LE1"},
        {8, "Plain Bob Triples", "7.1.7.1.7.1.7 LE27"},
        {8, "Grandsire Triples", "3.1.7.1.7.1.7.1.7.1.7.1.7.1"},
        {8, "Stedman Triples", "3.1.7.3.1.3 LE1"},
        {8, "Plain Hunt Major", "-1-1-1-1 LE1"},
        {8, "Plain Bob Major", "-1-1-1-1 LE2"},
        {8, "Little Bob Major", "-1-4 LE2"},
        {8, "Cambridge S Major", "-3-4-25-36-4-5-6-7 LE2"},
        {10, "Plain Hunt Caters", "9.1.9.1.9.1.9.1.9 LE1"},
        {10, "Plain Bob Caters", "9.1.9.1.9.1.9.1.9 LE29"},
        {10, "Grandsire Caters", "3.1.9.1.9.1.9.1.9.1.9.1.9.1.9.1.9.1"},
        {10, "Stedman Caters", "3.1.9.3.1.3 LE1"},
        {10, "Plain Hunt Royal", "-1-1-1-1-1 LE1"},
        {10, "Plain Bob Royal", "-1-1-1-1-1 LE2"},
        {10, "Little Bob Royal", "-1-4 LE2"},
        {10, "Cambridge S Royal", "-3-4-25-36-47-58-6-7-8-9 LE2"},
        {12, "Plain Hunt Cinques", "E.1.E.1.E.1.E.1.E.1.E LE1"},
        {12, "Plain Bob Cinques", "E.1.E.1.E.1.E.1.E.1.E LE2E"},
        {12, "Grandsire Cinques", "3.1.E.1.E.1.E.1.E.1.E.1.E.1.E.1.E.1.E.1.E.1"},
        {12, "Stedman Cinques", "3.1.E.3.1.3 LE1"},
        {12, "Plain Hunt Maximus", "-1-1-1-1-1-1 LE1"},
        {12, "Plain Bob Maximus", "-1-1-1-1-1-1 LE2"},
        {12, "Little Bob Maximus", "-1-4 LE2"},
        {12, "Cambridge S Maximus", "-3-4-25-36-47-58-69-70-8-9-0-E LE2"},
    };
    // The list is one-based: slot 0 is left empty and table entry i goes to slot i + 1, so the
    // list needs at least MethodCount + 1 slots.
    Methods[0] = {};
    for (int i = 0; i < MethodCount; ++i) Methods[static_cast<size_t>(i + 1)] = table[i];
}

std::string RoundsNotation(int Bells)
{
    // One symbol per bell, in order: 6 gives "123456". A negative count gives an empty string, and
    // any count above 12 gives all twelve symbols, since substr stops at the string's end.
    return std::string("1234567890ET").substr(0, static_cast<size_t>(Bells < 0 ? 0 : Bells));
}
