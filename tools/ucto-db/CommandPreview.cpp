// ucto-db preview: what a reinstallation would do with an old data version, before it runs.
#include <fstream>
#include <iostream>
#include <memory>

#include "Commands.h"
#include "Preview.h"
#include "ShownPath.h"
#include "platform/WinPath.h"

namespace ucto_db {

namespace {

// An empty htmlFile means no page is written, and an empty templates leaves the choice of the
// directory to previewMigration.
struct PreviewArgs {
    std::string oldDir, htmlFile, templates;
    bool json = false;
    std::string lang = "sk";
};

// Returns the exit status of the command. What the path conversions before the try block throw
// goes on to the caller; exceptions from the preview itself end here as status 2.
int runPreview(const PreviewArgs& a) {
    preview::Options options;
    if (!a.templates.empty()) options.templatesDir = hostToWindows(a.templates);
    const std::string oldWin = hostToWindows(a.oldDir);
    // A name that languageNamed does not recognise falls back to Slovak.
    const dbtools::Language language = dbtools::languageNamed(a.lang).value_or(dbtools::Language::Slovak);
    try {
        auto progress = dbtools::Progress::forTerminal();
        preview::Result result = preview::previewMigration(oldWin, options, progress);
        // The reports name the places as the person knows them; the JSON keeps the engine's.
        preview::Result shown = result;
        shown.oldVersionDir = shownPath(a.oldDir);
        // Shows the directory as typed when it was given. Otherwise the one recorded in the result
        // is turned back into a host path, and if that is impossible the engine's form stays.
        if (!a.templates.empty()) shown.templatesDir = shownPath(a.templates);
        else if (const auto host = plat::toHost(result.templatesDir)) shown.templatesDir = shownPath(host->string());
        if (!a.htmlFile.empty()) {
            std::ofstream page(a.htmlFile, std::ios::binary | std::ios::trunc);
            page << preview::previewHtml(shown, language);
            // Closing flushes the buffered text, so the test below covers a failed open, a failed
            // write and a failed flush. When it fails, the command ends before the report is
            // printed.
            page.close();
            if (!page) {
                std::cerr << "ucto-db preview: cannot write " << a.htmlFile << "\n";
                return 2;
            }
        }
        // The JSON is made from result and the text from shown, so --lang has no effect on the
        // JSON.
        std::cout << (a.json ? preview::previewJson(result) : preview::previewText(shown, language));
        return result.exitStatus();
    } catch (const std::exception& e) {
        // Errors go to the error stream, which keeps standard output free for the report.
        std::cerr << "ucto-db preview: cannot run: " << e.what() << "\n";
        return 2;
    }
}

}  // namespace

void addPreviewCommand(CLI::App& app, int& status) {
    auto a = std::make_shared<PreviewArgs>();
    CLI::App* preview = app.add_subcommand("preview", "what a reinstallation would move, convert and leave behind");
    preview->footer(
        "Predicts the reinstallation the reinstaller would run today on this old data version\n"
        "(UCTO-D14): per database and table the records transferred, taken from a template or\n"
        "copied as a file, the records the conversion rules filter out, what is left behind\n"
        "(tables, fields, settings keys, directories the plan does not see), what is converted,\n"
        "what the year maintenance moves, and what would fail. Opens the old databases\n"
        "read-only under shared locks and changes nothing.\n"
        "Exit status: 0 nothing lost or failing, 1 warnings, 2 failures expected or cannot run.");
    preview->add_option("OLD_VERSION_DIR", a->oldDir, "the old data version (UCTO-D14)")->required();
    preview->add_flag("--json", a->json, "print the preview as JSON");
    preview->add_option("--html", a->htmlFile, "also write the preview as one self-contained page");
    preview->add_option("--templates", a->templates, "the template directory DEFA (default: the installation's)");
    preview->add_option("--lang", a->lang, "the language of the text and the page: sk (default) or en")
        ->check(CLI::IsMember({"sk", "en"}, CLI::ignore_case));
    // The status comes from the findings here, so a preview that ran to its end can still set a
    // non-zero status.
    preview->callback([a, &status] { status = runPreview(*a); });
}

}  // namespace ucto_db
