// For the tests of an import dialog (methods, calls) over a library folder of its own: the
// dialog shown, a file chosen, the dialog closed; one import of a file by Replace, or its
// refusal; the dialog run while another program holds one of its tables; and what dbfread
// finds in the table afterwards.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "CommandGuard.h"
#include "DbfReadCheck.h"
#include "FolderFiles.h"
#include "ImportFiles.h"
#include "LockedElsewhere.h"
#include "Messages.h"
#include "TempLibrary.h"

template <class TDialog>
class ImportDialogTest : public ::testing::Test {
protected:
    ImportDialogTest() : files(lib.Folder + "/files") { std::filesystem::create_directory(files); }

    static std::string ReadBytes(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void WriteFile(const std::string &path, const std::string &text)
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    std::string File(const std::string &name, const std::string &text)
    {
        const std::string path = files + "/" + name;
        WriteFile(path, text);
        return path;
    }

    void Show()
    {
        dlg->show();
        QCoreApplication::processEvents();
    }
    void Close()
    {
        dlg->reject();
        QCoreApplication::processEvents();
    }
    void Select(const std::string &path)
    {
        chosen = path;
        dlg->butSelect->click();
    }
    std::string Progress() const { return dlg->lblProgress->text().toStdString(); }
    // Which of the dialog's buttons are enabled, '1' or '0' each.
    virtual std::string Buttons() const = 0;

    // One import from Path by Replace, the dialog closed afterwards. With Told empty the file
    // must be refused: the box "Unable to import <Kind> from file:", the buttons RefusedButtons,
    // and the table at Table as it was. Otherwise no box, and the progress says Told. Where
    // Path is the pipe or the device, the reader is first tried on it alone. Wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    void ReplaceOrRefused(TPipeNobodyWrites &pipe, const std::string &device, const std::string &path,
                          const std::string &told, const std::string &table, const std::string &kind,
                          const std::string &refusedButtons)
    {
        const std::string before = ReadBytes(table);
        boxes.Clear();
        if (path == pipe.Path() || path == device) {
            // A reader that waited on the pipe or read the device without end fails here,
            // within a bound, and the dialog is not asked.
            ASSERT_TRUE(ReaderRefusesAtOnce(path));
        }
        Show();
        {
            TPipeNobodyWrites::TGuard guard(pipe);
            Select(path);
        }
        EXPECT_FALSE(pipe.Released()) << "the import waited on the pipe";
        if (told.empty()) {
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].text, "Unable to import " + kind + " from file:\r\r" + path);
            EXPECT_EQ(Buttons(), refusedButtons);
            Close();
            EXPECT_EQ(ReadBytes(table), before);
        } else {
            EXPECT_TRUE(boxes.Boxes().empty());
            dlg->butReplace->click();
            EXPECT_EQ(Progress(), told);
            Close();
        }
    }

    // The dialog run as the main window runs it (exec), while another program holds the file
    // Held of the Library with a lock of the kind Kind: the one message is the table layer's
    // "in use" warning naming that file, the dialog closes without being shown, nothing ends
    // the program, no table is left open and every file of the Library is as it was, byte for
    // byte. A dialog that shows all the same is used as a user would: the file Import is chosen
    // through it, then it is closed. Wrap the call in ASSERT_NO_FATAL_FAILURE.
    void RunWhileHeld(const std::string &held, TLockKind kind, const std::string &import)
    {
        SCOPED_TRACE(held + " held with " + LockKindName(kind));
        const auto before = FilesOf(lib.Folder);
        ASSERT_EQ(before.count(held), 1u) << "no " << held << " to hold";
        int ended = 0;
        CommandGuard::SetEndProgram([&] { ++ended; });
        struct TEndRestored {
            ~TEndRestored() { CommandGuard::SetEndProgram(nullptr); }
        } restored;
        TLockedElsewhere other(lib.Folder + "/" + held, kind);
        ASSERT_TRUE(other.Holding()) << other.Why();
        boxes.Clear();

        bool shown = false;
        QTimer user;
        user.setSingleShot(true);
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (!dlg->isVisible()) return;
            shown = true;
            Select(import);
            dlg->reject();
        });
        // Runs only if the dialog's own event loop does, that is, once it is shown.
        user.start(0);
        const int result = dlg->exec();
        user.stop();

        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_FALSE(shown) << "the dialog was shown";
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(ended, 0) << "the program was ended";
        if (boxes.Boxes().empty()) ADD_FAILURE() << "no message";
        else {
            EXPECT_EQ(boxes.Boxes()[0].kind, Messages::Kind::Warning);
            EXPECT_EQ(boxes.Boxes()[0].text.rfind("Table is in use\r", 0), 0u) << boxes.Boxes()[0].text;
            EXPECT_NE(boxes.Boxes()[0].text.find(held), std::string::npos) << boxes.Boxes()[0].text;
            EXPECT_EQ(boxes.Boxes().size(), 1u) << boxes.Boxes().back().text;
        }
        for (const TDbfTable *t : {&lib.Data->dbfMethods, &lib.Data->dbfCalls, &lib.Data->dbfOptions,
                                   &lib.Data->dbfTemp, &lib.Data->dbfImportMeths, &lib.Data->dbfImportCalls})
            EXPECT_FALSE(t->Active()) << t->DbfFileName() << " left open";
        other.Release();
        EXPECT_TRUE(FilesAsTheyWere(lib.Folder, before));
        boxes.Clear();
    }

    // dbfread, an independent reader of code page 850, on the table at Table of the character
    // fields Fields (name and width each): whether it finds Records, the texts of each record in
    // file order (code 0), or cannot run (77).
    DbfReadCheck DbfReadFindsIn(const std::string &table, const std::vector<std::pair<std::string, int>> &fields,
                                const std::vector<std::vector<std::string>> &records)
    {
        const char *python = "/usr/bin/python3";
        if (::access(python, X_OK) != 0) return {77, std::string("no ") + python + " to run dbfread"};
        std::string json = "{\"tables\": [{\"path\": " + JsonText(table) + ", \"fields\": [";
        for (size_t i = 0; i < fields.size(); ++i)
            json += std::string(i ? ", " : "") + "[" + JsonText(fields[i].first) + ", \"C\", " +
                    std::to_string(fields[i].second) + "]";
        json += "], \"records\": [";
        for (size_t i = 0; i < records.size(); ++i) {
            json += std::string(i ? ", " : "") + "[";
            for (size_t k = 0; k < records[i].size(); ++k) json += std::string(k ? ", " : "") + JsonText(records[i][k]);
            json += "]";
        }
        json += "], \"deleted\": []}]}";
        const std::string expected = files + "/expected.json";
        WriteFile(expected, json);
        return RunDbfReadCheck(python, expected);
    }

    TempLibrary lib;
    Messages::Catcher boxes;
    std::unique_ptr<TDialog> dlg;
    std::string files;
    std::string chosen;
};
