# Reads contacts with Python's own csv module (quoted commas and quotes included), adds
# them, and checks the table against the file.
import csv

from addressbook import add_contact, verify_contact_count, verify_row


def main():
    startApplication("addressbook")
    with open(findFile("testdata", "contacts.csv"), newline="", encoding="utf-8") as f:
        contacts = list(csv.DictReader(f))
    test.compare(len(contacts), 3, "contacts in the file")

    for contact in contacts:
        add_contact(contact)
    for row, contact in enumerate(contacts):
        verify_row(row, contact)
    verify_contact_count(len(contacts))
