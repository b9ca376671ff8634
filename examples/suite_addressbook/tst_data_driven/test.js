// Adds every contact of testdata/contacts.tsv and checks that each row shows it.
source("../shared/scripts/addressbook.js");

function main() {
    startApplication("addressbook");
    var records = testData.dataset("contacts.tsv");
    test.verify(records.length > 0, "the test data has contacts");

    for (var i = 0; i < records.length; ++i) {
        var contact = {};
        var fields = testData.fieldNames(records[i]);
        for (var f = 0; f < fields.length; ++f)
            contact[fields[f]] = testData.field(records[i], fields[f]);

        test.startSection("contacts.tsv line " + testData.lineNumber(records[i]),
                          contact.firstName + " " + contact.lastName);
        addContact(contact);
        verifyRow(i, contact);
        test.endSection();
    }
    verifyContactCount(records.length);
}
