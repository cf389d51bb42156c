#pragma once
// The reindexer's windows on Qt's offscreen platform: the main window's creation in an
// installation (mainCreate...), a run started from it (mainStart...), the process window
// (processWindow...) and the pictures of both (screenshots...). One program, one class; the
// functions live in one file per window.
#include <QObject>

class ReindexerWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void mainCreateOlderAccountingProgramRefusedEndsBeforeAnythingElse();
    void mainCreateOlderAccountingProgramAcceptedWorksWithoutTemplates();
    void mainCreateMissingAccountingProgramHasAnEmptyVersion();
    void mainCreateSameVersionCopiesFromTheTemplatesAndShowsThePreviousLog();

    void mainStartEmptyDataVersionDirectoryIsRefused();
    void mainStartHeldCommonDictionaryIsWaitedForUntilAbort();
    void mainStartOrganisationsWithoutYearsStartNoRunAndSayNothing();
    void mainStartSuccessfulPartialRunWritesHeaderSummaryAndMarker();
    void mainStartCompleteRunCountsEveryTableInItsDialog();
    void mainStartRepairedTablesAreCountedInAPartialRun();
    void mainStartRunWithErrorsEndsInTheErrorDialogAndLeavesTheMarker();
    void mainStartClosingLineShowsEveryDigitOfTheCountInBoldRed();
    void mainStartRunWithErrorsRestoredAfterAutoStartShowsItsLastLine();
    void mainStartUnrecordableMarkerIsAnErrorAndTheClosingLinesStillCome_data();
    void mainStartUnrecordableMarkerIsAnErrorAndTheClosingLinesStillCome();

    void processWindowReactivationDuringTheRunSaysSoAndOtherCloseRequestsAreRefused();
    void processWindowCreationResetsTheRunValuesAndWidgetsStartBlank();
    void processWindowReturnFromAWorkerDialogCountsButNotFromTheRunningMessage();
    void processWindowOpenDataReportNamesWhatTheRunLeftOpen();

    void screenshotsWindowsShowTheirColours();
};
