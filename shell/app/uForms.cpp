#include "uForms.h"

#include "uFormAnalyze.h"
#include "uFormCaptcha.h"
#include "uFormMaintain.h"
#include "uFormNewEmails.h"
#include "uFormNewLink.h"
#include "uFormPromote.h"
#include "uFormSelectCategory.h"
#include "uFormSettings.h"
#include "uMain.h"
#include "uProfileEditForm.h"
#include "uProjectSelection.h"

void CreateForms()
{
    // Order matters: the project dialog reads the database while it is created,
    // and the main window's timer waits for the Promote section and the dialog.
    new TMain;
    Main->SectionPromote = new TformPromote;
    Main->SectionAnalyze = new TformAnalyze;
    new TformProfile(Main);
    Main->ProjectDialog = new TformSelectProject(Main);
    new TformNewLink(Main);
    Main->SectionMaintain = new TformMaintain;
    new TformSelectCategory(Main);
    Main->SectionSettings = new TformSettings;
    new TformNewMail(Main);
    new TformCapt(Main);
    Main->FitSections();
}

void DestroyForms()
{
    // Sections never docked have no parent and are freed on their own.
    if (Main) {
        for (QWidget* section : {Main->SectionPromote, Main->SectionAnalyze, Main->SectionMaintain, Main->SectionSettings})
            if (section && !section->parentWidget())
                delete section;
        delete Main;
    }
}
