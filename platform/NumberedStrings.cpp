// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/NumberedStrings.h"

#include <atomic>

namespace orvalin::platform {

// Looks up program texts by id in English or French and fills their inserts. A table keeps both
// languages side by side, so changing its language copies nothing and simply affects the next
// lookup. numberedStrings() picks the installed strings or, while the pointer is null, the
// built-in table; formatNumbered() takes the text from there and passes it to fillInserts().
// Adding entries overwrites an id that is already present and notes it in repeated_ once per
// repetition: three entries with id 104 leave the last texts in force and list 104 twice.
void StringTable::add(const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
        // This test has to come before the assignment below, which creates the id and would make
        // every entry look like a repeated one.
        if (texts_.count(e.id))
            repeated_.push_back(e.id);
        // A null text is stored as an empty one, because building a std::string from a null
        // pointer is undefined.
        texts_[e.id] = {e.english ? e.english : "", e.french ? e.french : ""};
    }
}

// Replaces both languages at once, or creates the id. Unlike add() it leaves repeated_ alone, so a
// deliberate override does not show up among the repeated ids.
void StringTable::set(int id, std::string english, std::string french) {
    texts_[id] = {std::move(english), std::move(french)};
}

std::string StringTable::text(int id) const { return text(id, language_); }

// An unknown id gives an empty string, and so does a known id whose text in that language is
// empty: there is no fallback from French to English. A caller that must tell the two cases apart
// needs contains(). The lookup uses find() rather than operator[], which would insert the missing
// id and cannot be used in a const method.
std::string StringTable::text(int id, Language l) const {
    auto it = texts_.find(id);
    if (it == texts_.end())
        return {};
    return l == Language::French ? it->second.second : it->second.first;
}

// The ids come out in ascending order and without duplicates, because they are the keys of a
// std::map; the order in which entries were added is lost.
std::vector<int> StringTable::ids() const {
    std::vector<int> out;
    out.reserve(texts_.size());
    for (const auto& [id, texts] : texts_)
        out.push_back(id);
    return out;
}

namespace {

// The built-in texts. The language bundles carry the same ids; these stand in
// until a bundle is loaded and whenever one lacks an id.
StringTable makeBuiltin() {
    // The entries may stand in any order, as the map sorts them by id, but an id used twice keeps
    // only its later texts and is reported by repeatedIds(). The English and French texts of an
    // entry are filled with the same argument list, so %1 must mean the same thing in both; the
    // inserts may change places within a sentence, since they are found by number and not by
    // position. The literals are copied into the table's own strings.
    return StringTable({
        {104, "Document converted.",
         "Document converti."},
        {105, "Converting the document: %1%",
         "Conversion du document : %1 %"},
        {113, "Writing the document...",
         "Écriture du document..."},
        {114, "The project has section edits that were not saved. Abort to keep it open, "
              "Retry to save them, Ignore to close without saving.",
         "Le projet contient des modifications de sections non enregistrées. Abandonner pour "
         "le garder ouvert, Réessayer pour les enregistrer, Ignorer pour le fermer sans les "
         "enregistrer."},
        {129, "Text document",
         "Document texte"},
        {130, "RTF document",
         "Document RTF"},
        {131, "Write document",
         "Document Write"},
        {132, "Formatted text",
         "Texte mis en forme"},
        {133, "Word document",
         "Document Word"},
        {134, "Word 2 document",
         "Document Word 2"},
        {135, "Program file",
         "Fichier programme"},
        {136, "Master file", "Fichier maître"},
        {137, "Text document (OEM character set)",
         "Document texte (jeu de caractères OEM)"},
        {138, "Old-format project", "Projet d'ancien format"},
        {139, "Unknown document type", "Type de document inconnu"},
        {140, "Word 97-2003 document",
         "Document Word 97-2003"},
        {160, "The section header could not be rebuilt (error %1 in %2).",
         "L'en-tête de la section n'a pas pu être reconstruit (erreur %1 dans %2)."},
        {161, "The section number does not fit its header item: widen the item before you press OK.",
         "Le numéro de section ne tient pas dans son élément d'en-tête : élargissez l'élément avant d'appuyer sur OK."},
        {165, "The section file '%1' was not found; the section was not imported.",
         "Le fichier de section « %1 » est introuvable ; la section n'a pas été importée."},
        {166, "The section file '%1' is empty or could not be added to the project.",
         "Le fichier de section « %1 » est vide ou n'a pas pu être ajouté au projet."},
        {156, "%1 file(s) written.",
         "%1 fichier(s) écrit(s)."},
        {175, "The section was written to '%1'.",
         "La section a été écrite dans « %1 »."},
        {176, "The file '%1' exists already. Replace it?",
         "Le fichier « %1 » existe déjà. Le remplacer ?"},
        {228, "%1 file(s) written; %2 section(s) are not in the chosen language and were left out.",
         "%1 fichier(s) écrit(s) ; %2 section(s) ne sont pas dans la langue choisie et ont été laissées de côté."},
        {233, "%1 exported external file(s) removed.",
         "%1 fichier(s) externe(s) exporté(s) supprimé(s)."},
        {236, "No section is selected to print.",
         "Aucune section n'est sélectionnée pour l'impression."},
        {237, "The print series file '%1' could not be written (%2); nothing was printed.",
         "Le fichier de série d'impression « %1 » n'a pas pu être écrit (%2) ; rien n'a été imprimé."},
        {238, "%1 section(s) sent to the printer.",
         "%1 section(s) envoyée(s) à l'imprimante."},
        {239, "The print series could not be added to the project (error %1); nothing was printed.",
         "La série d'impression n'a pas pu être ajoutée au projet (erreur %1) ; rien n'a été imprimé."},
        {240, "Printing this file needs the desktop's printing service (CUPS), which is not installed (Debian package cups-client).",
         "L'impression de ce fichier demande le service d'impression du bureau (CUPS), qui n'est pas installé (paquet Debian cups-client)."},
        {241, "The sections are in this project already: nothing was copied. Click in another project's list to copy them there.",
         "Les sections sont déjà dans ce projet : rien n'a été copié. Cliquez dans la liste d'un autre projet pour les y copier."},
        {242, "The target project is read-only: no section was copied into it.",
         "Le projet cible est en lecture seule : aucune section n'y a été copiée."},
        {243, "'%1' could not be printed: %2",
         "« %1 » n'a pas pu être imprimé : %2"},
        {244, "'%1' was sent to the printer.",
         "« %1 » a été envoyé à l'imprimante."},
        {153, "%1 section(s) selected.", "%1 section(s) sélectionnée(s)."},
        {154, "%1 section(s) added to the project.", "%1 section(s) ajoutée(s) au projet."},
        {173, "'%1' is not a valid section number.", "« %1 » n'est pas un numéro de section valide."},
        {174, "'%1' is not a number from 0 to 255.", "« %1 » n'est pas un nombre de 0 à 255."},
        {177, "This structured section already has a working copy in the project's language.",
         "Cette section structurée a déjà une copie de travail dans la langue du projet."},
        {215, "Please give a file path.", "Veuillez indiquer un chemin de fichier."},
        {216, "The drive '%1' is not allowed here and was removed.",
         "Le lecteur « %1 » n'est pas permis ici et a été retiré."},
        {179, "%1 files cannot be imported.",
         "Les fichiers de type « %1 » ne peuvent pas être importés."},
        {180, "The text converter could not be started.",
         "Le convertisseur de texte n'a pas pu être démarré."},
        {181, "The document is not in a format the converter reads.",
         "Le document n'est pas dans un format lu par le convertisseur."},
        {182, "The text converter reported an error.",
         "Le convertisseur de texte a signalé une erreur."},
        {183, "Word and Write documents are converted by LibreOffice, which is not installed (Debian package libreoffice-writer-nogui).",
         "Les documents Word et Write sont convertis par LibreOffice, qui n'est pas installé (paquet Debian libreoffice-writer-nogui)."},
        {184, "The text converter did not finish converting '%1' in time and was stopped.",
         "Le convertisseur de texte n'a pas terminé la conversion de « %1 » à temps et a été arrêté."},
        {192, "Plain text documents cannot be imported.",
         "Les documents en texte brut ne peuvent pas être importés."},
        {202, "Some sections were reset when the project was loaded.",
         "Certaines sections ont été réinitialisées au chargement du projet."},
        {203, "Writing section entries...", "Écriture des entrées de sections..."},
        {204, "Section entries written.", "Entrées de sections écrites."},
        {142, "The section was no longer open in an editor; it has been closed.",
         "La section n'était plus ouverte dans un éditeur ; elle a été fermée."},
        {146, "This structured master has no working copy in the project. Retire it anyway?",
         "Ce maître structuré n'a aucune copie de travail dans le projet. Le retirer quand même ?"},
        {147, "Section %1 is no longer open in an editor, but its work file still holds edits that were never stored:\n%2\n\nYes stores them as a new revision, No drops them, Cancel leaves the section as it is.",
         "La section %1 n'est plus ouverte dans un éditeur, mais son fichier de travail contient encore des modifications jamais enregistrées :\n%2\n\nOui les enregistre comme nouvelle révision, Non les abandonne, Annuler laisse la section telle quelle."},
        {148, "Section %1 could not be retired (error %2).",
         "La section %1 n'a pas pu être retirée (erreur %2)."},
        {149, "Section %1 could not be restored (error %2).",
         "La section %1 n'a pas pu être rétablie (erreur %2)."},
        {150, "The running header of the section file '%1' could not be read (error %2); the file was not added.",
         "L'en-tête du fichier de section « %1 » n'a pas pu être lu (erreur %2) ; le fichier n'a pas été ajouté."},
        {151, "The section file '%1' could not be added to the project (error %2).",
         "Le fichier de section « %1 » n'a pas pu être ajouté au projet (erreur %2)."},
        {157, "No running header was found in the section; nothing was changed.",
         "Aucun en-tête n'a été trouvé dans la section ; rien n'a été modifié."},
        {158, "The section file '%1' cannot be read; the file was not added.",
         "Le fichier de section « %1 » ne peut pas être lu ; le fichier n'a pas été ajouté."},
        {159, "The document '%1' could not be imported; it was not added.",
         "Le document « %1 » n'a pas pu être importé ; il n'a pas été ajouté."},
        {207, "The project now holds %1 section entries. Projects work best with fewer than 3897 entries.",
         "Le projet contient maintenant %1 entrées de sections. Les projets fonctionnent mieux avec moins de 3897 entrées."},
        {231, "No header text was changed; the sections were left as they are.",
         "Aucun texte d'en-tête n'a été modifié ; les sections restent telles quelles."},
        {168, "The header shows each section's own layout (View Header Section Layout): it cannot be changed or resized here. Turn that preference off first.",
         "L'en-tête montre la disposition propre à chaque section (préférence d'affichage de la disposition des sections) : elle ne peut être ni modifiée ni redimensionnée ici. Désactivez d'abord cette préférence."},
        {57351, "Header &Change", "&Modifier l'en-tête"},
        {57352, "Header &Resize", "&Tailler l'en-tête"},
        {57353, "OK", "OK"},
        {57354, "Cancel", "Annuler"},
        {213, "The project has no room for another group of sections (64 groups).",
         "Le projet n'a plus de place pour un autre groupe de sections (64 groupes)."},
        {57348, "Add Section Files",
         "Ajouter des fichiers de sections"},
        {57349, "Import Word-Processor Documents",
         "Importer des documents de traitement de texte"},
        {100, "The program could not start its platform services and will end.",
         "Le programme n'a pas pu démarrer ses services de plate-forme et va se terminer."},
        {155, "Error %1 while writing into the folder '%2'.",
         "Erreur %1 à l'écriture dans le dossier « %2 »."},
        {167, "No file was written.",
         "Aucun fichier n'a été écrit."},
        {217, "Choose at least one master format to install.",
         "Choisissez au moins un format de devis directeurs à installer."},
        {218, "Installed:\n",
         "Installés :\n"},
        {219, "%1 Word file(s)",
         "%1 fichier(s) Word"},
        {220, "%1 WordPerfect file(s)",
         "%1 fichier(s) WordPerfect"},
        {221, "%1 KRV-Edit/Plus file(s)",
         "%1 fichier(s) PVB-Edit/Plus"},
        {222, "%1 structured master file(s)",
         "%1 fichier(s) de devis directeurs structurés"},
        {223, "%1 other file(s)",
         "%1 autre(s) fichier(s)"},
        {224, "The installation of the master library has ended.",
         "L'installation de la bibliothèque de devis directeurs est terminée."},
        {225, "Each installed file keeps the date of its section in the release.",
         "Chaque fichier installé garde la date de sa section dans la version."},
        {226, "Error %1 while reading the section %2.",
         "Erreur %1 à la lecture de la section %2."},
        {227, "The folder for the section %1 could not be made.",
         "Le dossier de la section %1 n'a pas pu être créé."},
        {229, "Removed:",
         "Supprimés :"},
        {230, "No WordPerfect converter is configured, so the WordPerfect format was left out. Name the converter program (an absolute path) as \"WordPerfectConverter\" in the \"Installer\" section of the preferences file.",
         "Aucun convertisseur WordPerfect n'est configuré : le format WordPerfect a été laissé de côté. Indiquez le programme de conversion (un chemin absolu) comme « WordPerfectConverter » dans la section « Installer » du fichier de préférences."},
        {250, "No standards database was found at '%1', so standard references cannot be linked.",
         "Aucune base de données des normes n'a été trouvée à « %1 » : les références aux normes ne peuvent pas être liées."},
        {143, "An earlier version of a section cannot be opened for editing; open its current version.",
         "Une version antérieure d'une section ne peut pas être ouverte pour modification ; ouvrez sa version courante."},
        {198, "This external file is not one that can be opened from the project.",
         "Ce fichier externe ne peut pas être ouvert à partir du projet."},
        {57350, "The section is already open in an editor.",
         "La section est déjà ouverte dans un éditeur."},
        // Default texts of status panes 1 and 2: blanks that give the panes their width.
        {0xE706, "                        ", "                        "},
        {0xE709, "                ", "                "},
    });
}

// The one place that gives out the built-in table for writing. Being in the unnamed namespace, it
// can be reached from this file alone; other code gets the const reference from builtinStrings()
// and changes the language through setBuiltinLanguage().
StringTable& builtinMutable() {
    // A static local is built on the first call, so the table is ready even for a caller that runs
    // while other global objects are still being constructed. The language starts as English, the
    // default of StringTable.
    static StringTable table = makeBuiltin();
    return table;
}

// Null stands for the built-in table. The constant initializer puts this value in place before any
// constructor of a global object runs, so numberedStrings() can be called at that stage too.
std::atomic<const NumberedStrings*> g_strings{nullptr};

}  // namespace

const StringTable& builtinStrings() { return builtinMutable(); }

// Affects the built-in table only. Strings installed with setNumberedStrings() keep their own
// language, unless what was installed is the built-in table itself. References already obtained
// from builtinStrings() see the change at their next lookup, as they refer to the same object.
void setBuiltinLanguage(Language l) { builtinMutable().setLanguage(l); }

const NumberedStrings& numberedStrings() {
    // The pointer is read once into a local so that the test and the dereference use the same
    // value; with two reads, another thread could set it to null in between.
    const NumberedStrings* s = g_strings.load();
    return s ? *s : builtinStrings();
}

// Only the pointer is stored, not a copy of the strings, so the object must stay alive until
// another one is installed and nobody still uses a reference from numberedStrings(). Passing null
// goes back to the built-in table. The atomic covers the exchange of the pointer, not changes made
// inside the object it points to.
void setNumberedStrings(const NumberedStrings* strings) { g_strings.store(strings); }

// Builds the result in a single pass from left to right. Inserted arguments go straight to the
// output and are not scanned again, so a file name that contains "%2" appears unchanged. For
// example, "Error %1 while writing into the folder '%2'." with the arguments "13" and "/srv" gives
// "Error 13 while writing into the folder '/srv'."
std::string fillInserts(std::string text, const std::vector<std::string>& args) {
    std::string out;
    // A starting size only: the string grows by itself when the arguments are longer than the
    // inserts they replace.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An insert is a percent sign and exactly one digit from 1 to 9, so "%12" is insert 1
        // followed by a plain "2", and "%0" is ordinary text. The length test keeps a percent sign
        // at the very end from being paired with a character beyond the text. That case occurs:
        // "%1%" with the argument "40" gives "40%", the last sign being copied as it stands.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            // Inserts count from 1 and the arguments from 0: "%1" gives index 0 and "%9" gives
            // index 8, which makes nine the largest number of arguments a text can use.
            size_t n = static_cast<size_t>(text[i + 1] - '1');
            // An insert without an argument is not an error: control falls through to the plain
            // copy below, and "%2" stays visible in the result when only one argument was given.
            // Surplus arguments are ignored.
            if (n < args.size()) {
                out += args[n];
                // Steps over the digit; the loop's own increment then passes the percent sign's
                // place, so both characters of the insert are consumed.
                ++i;
                continue;
            }
        }
        // Copies byte by byte, which keeps UTF-8 text intact: the bytes of a multi-byte character
        // all lie above the ASCII range and cannot be mistaken for a percent sign or a digit.
        out += text[i];
    }
    return out;
}

// The text is taken in the current language of the strings in force at the time of the call. An id
// they lack gives an empty result, whatever the arguments, so the message is lost without any
// error.
std::string formatNumbered(int id, const std::vector<std::string>& args) {
    return fillInserts(numberedStrings().text(id), args);
}

}  // namespace orvalin::platform
