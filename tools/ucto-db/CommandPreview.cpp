// ucto-db preview: what a reinstallation would do with an old data version, before it runs.
#include <fstream>
#include <iostream>
#include <memory>

#include "Commands.h"
#include "Preview.h"

namespace ucto_db {

namespace {

struct PreviewArgs {
    std::string oldDir, htmlFile, templates;
    bool json = false;
};

int runPreview(const PreviewArgs& a) {
    preview::Options options;
    if (!a.templates.empty()) options.templatesDir = hostToWindows(a.templates);
    const std::string oldWin = hostToWindows(a.oldDir);
    try {
        auto progress = dbtools::Progress::forTerminal();
        const preview::Result result = preview::previewMigration(oldWin, options, progress);
        if (!a.htmlFile.empty()) {
            std::ofstream page(a.htmlFile, std::ios::binary | std::ios::trunc);
            page << preview::previewHtml(result);
            page.close();
            if (!page) {
                std::cerr << "ucto-db preview: cannot write " << a.htmlFile << "\n";
                return 2;
            }
        }
        std::cout << (a.json ? preview::previewJson(result) : preview::previewText(result));
        return result.exitStatus();
    } catch (const std::exception& e) {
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
    preview->callback([a, &status] { status = runPreview(*a); });
}

}  // namespace ucto_db
