// The program's entry and its fixed script: banner, the two reads, the
// block of the chosen selection, closing notes, editor, key wait.
#include <cstdint>
#include <string_view>

#include "console/console_io.h"
#include "dialogue/fee_calculator.h"
#include "dialogue/zone_listing.h"
#include "host/host_services.h"

namespace {

// The indent is kept apart from the text so that one body can be written at two depths: 22 spaces
// here, 9 in closing_prefix.
constexpr std::string_view banner_prefix = "                      ----> ";
constexpr std::string_view closing_prefix = "         ----> ";
constexpr std::string_view rule_line =
    "*************************************************************************************************************************";

// The author's lines: the same bodies stand in the banner and the credits.
constexpr std::string_view author_name_line = "Vadorudo-!!!  ";
constexpr std::string_view author_address_line = "14 Quarry Lane, Lindmoor, Westhaven, Zip :: 40721 <-!!!  ";
constexpr std::string_view author_phone_line = "Phone Number :: 555-0142-318 .....................  ";
constexpr std::string_view author_qualification_line =
    "Latest Recorded --> Harrowgate Polytechnic [Applied Surveying] 60%-70% Rate <----> :: ";
constexpr std::string_view author_notice_line = "Revised Edition Of 14 March 2011-!!!  ";
constexpr std::string_view departments_line = "Developmental Stages And Developmental Departments-!!!  ";
constexpr std::string_view safety_line = "Environmental Protection And Safety Department(Office)-!!!  ";

constexpr std::string_view selection_prompt =
    " ----> Please Enter Option ' 1 Or 2 ' For The Selection Needed ;; ";
constexpr std::string_view end_number_lines[] = {
    "         -----> Project(s) Sorting According To The Designated Number(s) Or Id. No. Given ------>  ",
    "         -----> Enter The End(Last Number) Number For The List To Be Created  ",
    "         -----> The Number Given(Provided) Must Be Greater Than One(1) Or Equals To One(1) Also.....)  ",
};
constexpr std::string_view key_prompt = " ........> Kindly Press Any Key To Continue <........ ";
constexpr std::string_view editor_command = "notepad.exe";

// Neither 1 nor 2, and below 1: an unreadable answer chooses no block and
// gives a listing without rows.
constexpr std::int32_t unread_selection = 0;
constexpr std::int32_t unread_end_number = 0;

// Two calls make one line: write_text leaves the line open and write_line ends it. A prefix sent
// through write_line would leave the body on a line of its own.
void write_prefixed_line(std::string_view prefix, std::string_view body) {
    write_text(prefix);
    write_line(body);
}

// Reads nothing and needs only a started console. Texts that occur only here carry their indent
// inside the literal, so a change to banner_prefix does not reach them.
void print_opening_banner() {
    write_blank_line();
    write_blank_line();
    write_prefixed_line(banner_prefix, author_name_line);
    write_prefixed_line(banner_prefix, author_address_line);
    write_prefixed_line(banner_prefix, author_phone_line);
    write_prefixed_line(banner_prefix, author_qualification_line);
    write_prefixed_line(banner_prefix, departments_line);
    write_prefixed_line(banner_prefix, safety_line);
    write_prefixed_line(banner_prefix, author_notice_line);
    write_line("                      ----> Duzididid!!!  ");
    write_line("                      ----> Zone Numbers From North To South And East To West -------> ");
    write_line(
        "                      ----> Zones Acording To The Regions :: North-North, North-East, North-West -------> ");
    write_line(
        "                      ----> Zones Acording To The Regions :: South-South, South-East,South-West -------> ");
    write_blank_line();
}

// Shares the author lines with the banner but not their order: here the safety and notice lines
// follow a further block framed by rule_line. Literals that open with the nine-space arrow do not
// follow closing_prefix.
void print_closing_notes() {
    write_blank_line();
    write_line(rule_line);
    write_line(
        "  --> Please Select The Black (Dos) Icon At The Upper Left Hand Corner Of The Screen To Save Your Values <--  ");
    write_line(
        "  --> Select The Edit And Click On 'Select Copy' And Click On 'Copy Enter' And Paste The Contents In Your Opened <-- ");
    write_line(
        "  -->  Notepad.  Save The Contents Pasted On Your Computer Or Available Disk You May Have With You <----");
    write_line(
        "  -->  You Can Also Use This Method To The Color Preference For Your Own Visual Needs(Accommodation) And Computer <--");
    write_line("  -->  Screen As Desired  ----> ");
    write_line(rule_line);
    write_blank_line();
    write_prefixed_line(closing_prefix, author_name_line);
    write_prefixed_line(closing_prefix, author_address_line);
    write_prefixed_line(closing_prefix, author_phone_line);
    write_prefixed_line(closing_prefix, author_qualification_line);
    write_prefixed_line(closing_prefix, departments_line);
    write_line(rule_line);
    write_line(
        "         ----> Easily Accessible And Available Screen Selection(s) Applications(Programs) For Middle Ages, <-- ");
    write_line("         ----> Teenagers, Underages And Youth Level Learning Systems(Capabilities) <--!!!  ");
    write_line(rule_line);
    write_prefixed_line(closing_prefix, safety_line);
    write_prefixed_line(closing_prefix, author_notice_line);
    write_line(
        "         <----- Revised Version And Made Accustomed To Details And Specifications As Provided -->!!!  ");
    write_line(
        " <----- Language Revision Edition(s) Along(Returning Routes[Millbrook Road, Fenwick Street, Castle Way]-->!!!  ");
    write_line(
        "         ----> Notification(s) Tamsin Orley, Bram Keswick And The Northfield Institute (Diplomas In Surveying And Estate Management) <----->  ");
    write_line(
        "         ----> Zizevur Araza(Dizizura) Primary Education, Secondary Education And Tertiary Educational Systems <----->  ");
    write_line("         ----> Courtesy Of Rurarerud - Duzididid!  ");
    write_blank_line();
    write_line(rule_line);
    write_blank_line();
    write_blank_line();
}

// Runs the script once from top to bottom, with no way back to a prompt after a bad answer. The
// result is 0 on each path, so a failed read does not show in the exit status.
std::int32_t run_dialogue() {
    print_opening_banner();

    // Set before the read because read_integer leaves its target alone when it fails, and the
    // tests further down look at the value either way.
    std::int32_t selection = unread_selection;
    write_line(selection_prompt);
    // The reads share one input and stop at the first byte that cannot belong to the number.
    // Typing "2 5" here answers both prompts: 2 is the selection, and the next read skips the
    // blank and takes 5. Once a read has failed the later ones fail too, so "x" leaves both values
    // at 0 and the run goes on to the closing notes.
    read_integer(selection);

    std::int32_t end_number = unread_end_number;
    for (std::string_view line : end_number_lines) write_line(line);
    // Asked before the selection is looked at, so a selection of 3 still consumes an end number
    // that nothing then uses.
    read_integer(end_number);

    // run_fee_calculation treats a selection other than 1 as 2, so these two tests are what keeps
    // a 0 or a 3 out of both blocks.
    if (selection == 1) {
        // With end_number 3 this writes rows for zones 1, 2 and 3. With 0 or -4 the row loop
        // starts past its end, and only the header and the blank lines appear.
        print_zone_listing(1, end_number);
        run_fee_calculation(1);
    }
    if (selection == 2) {
        print_zone_listing(2, end_number);
        run_fee_calculation(2);
    }

    print_closing_notes();
    run_command(editor_command);
    write_line(key_prompt);
    wait_for_key();
    return 0;
}

}  // namespace

// start_console has to come before the first write. The status is held in a variable so that the
// closing steps run between the script and the exit.
int main() {
    start_console();
    const std::int32_t status = run_dialogue();
    // The run's end-of-run steps: pending output, then the console device.
    finish_console();
    close_console_input();
    return status;
}
