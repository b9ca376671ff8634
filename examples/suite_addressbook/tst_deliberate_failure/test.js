// Fails on purpose, to show what a failed check looks like in the reports. It carries the
// tag "failing", which the demo leaves out: run it with
//   pravikrunner --testsuite examples/suite_addressbook --local --testcase tst_deliberate_failure
source("../shared/scripts/addressbook.js");

function main() {
    startApplication("addressbook");
    addContact({firstName: "Ann", lastName: "Smith"});
    test.compare(waitForObject(contactCountLabel).text, "2 contacts",
                 "deliberately wrong: one contact was added, not two");
}
