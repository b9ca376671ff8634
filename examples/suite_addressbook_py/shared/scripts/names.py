# The address book's objects, by the properties that keep them apart. The application
# sets objectName on every widget a test touches, so these names survive a changed label.
main_window = {"type": "AddressBook::MainWindow", "objectName": "mainWindow"}
menu_bar = {"type": "QMenuBar", "objectName": "menuBar", "window": main_window}
file_menu = {"type": "QMenu", "objectName": "fileMenu"}
edit_menu = {"type": "QMenu", "objectName": "editMenu"}
contact_table = {"type": "QTableWidget", "objectName": "contactTable", "window": main_window}
contact_count_label = {"type": "QLabel", "objectName": "contactCountLabel", "window": main_window}

contact_dialog = {"type": "AddressBook::ContactDialog", "objectName": "contactDialog", "visible": True}
first_name_edit = {"type": "QLineEdit", "objectName": "firstNameEdit", "window": contact_dialog}
last_name_edit = {"type": "QLineEdit", "objectName": "lastNameEdit", "window": contact_dialog}
email_edit = {"type": "QLineEdit", "objectName": "emailEdit", "window": contact_dialog}
phone_edit = {"type": "QLineEdit", "objectName": "phoneEdit", "window": contact_dialog}
ok_button = {"type": "QPushButton", "objectName": "okButton", "window": contact_dialog}
cancel_button = {"type": "QPushButton", "objectName": "cancelButton", "window": contact_dialog}
