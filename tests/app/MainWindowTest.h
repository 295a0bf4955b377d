#pragma once
// The main window started as the program starts it, for the tests that drive it: on a scratch
// program folder, with the settings, the document hooks, the project, the abort flag and the view
// record begun empty (ProgramFolderTest, which opens the window when a test asks); MainWindowTest
// opens it at 800 x 600 in millimetres with undo on. Everything is put back afterwards.

#include "TriMesh/CTriangleMesh.h"
#include "app/Document.h"
#include "app/TfrmMain.h"
#include "appstate/VIEW.h"
#include "core/Diverse.h"
#include "core/Reg.h"
#include "core/Units.h"
#include "tests/support/GuiTest.h"
#include "tests/support/ScriptedUserInterface.h"

#include <QSize>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

// The program's state as a start finds it, on the scratch program folder programFolder (ending
// in "/"): the default files lie there, and the settings, the document hooks, the project, the
// abort flag and the view record begin empty.
inline void ResetProgramState(const std::string& programFolder)
{
    SetProgramFilePath(programFolder + "KivoLathe");
    RegClear();
    Hooks() = DocumentHooks();
    LPJ = T_LPJ();
    AbortRequested = 0;
    std::memset(&View, 0, sizeof View);
}

// After the window has gone: no hooks, no program folder, no settings left for the next test.
inline void RestoreProgramState()
{
    Hooks() = DocumentHooks();
    SetProgramFilePath("");
    RegClear();
}

// A scratch program folder (folder, ending in "/") with the program's state as a start finds it;
// the window is opened by OpenWindow. At the end the window goes first, then the state and the
// units setting are put back.
class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString() + "/";
        ResetProgramState(folder);
        metric = MetricUnits;
    }
    void TearDown() override
    {
        window.reset();
        RestoreProgramState();
        MetricUnits = metric;
    }
    // Creates the window as the program starts it (FormCreate runs in the constructor), at size
    // when one is given, shows it and lets it settle.
    void OpenWindow(QSize size = QSize())
    {
        window = std::make_unique<TfrmMain>();
        window->SetCommandLine({});
        if (size.isValid())
            window->resize(size);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 3000));
        Drain();
    }

    QTemporaryDir dir;
    std::string folder;
    ScriptedUserInterface ui;
    std::unique_ptr<TfrmMain> window;
    bool metric = true;
};

class MainWindowTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProgramFolderTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(OpenWindow(QSize(800, 600)));
        MetricUnits = true;
        UndoEnabled = 1;
    }
    void TearDown() override
    {
        ProgramFolderTest::TearDown();
        UndoEnabled = 0;
    }

    // Makes mesh (finished; the document owns it from here) the current scan of an unchanged
    // project, as an import leaves it.
    void MakeCurrentScan(CTriangleMesh* mesh)
    {
        ReplaceCurrentScan(mesh);
        InitialFaceCount = mesh->FaceCount();
        window->MarkProjectChanged();
        window->UpdateMenuState(0);
        LPJ.Changed = 0;
    }
};
