# Adds every contact of testdata/contacts.tsv and checks that each row shows it.
source(findFile("scripts", "addressbook.py"))


def main():
    startApplication("addressbook")
    records = testData.dataset("contacts.tsv")
    test.verify(len(records) > 0, "the test data has contacts")

    for row, record in enumerate(records):
        contact = {field: testData.field(record, field) for field in testData.fieldNames(record)}
        test.startSection("contacts.tsv line %d" % testData.lineNumber(record),
                          "%s %s" % (contact["firstName"], contact["lastName"]))
        add_contact(contact)
        verify_row(row, contact)
        test.endSection()
    verify_contact_count(len(records))
