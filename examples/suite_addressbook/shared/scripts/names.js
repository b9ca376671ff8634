// The address book's objects, by the properties that keep them apart. The application
// sets objectName on every widget a test touches, so these names survive a changed label.
var mainWindow = {type: "AddressBook::MainWindow", objectName: "mainWindow"};
var menuBar = {type: "QMenuBar", objectName: "menuBar", window: mainWindow};
var fileMenu = {type: "QMenu", objectName: "fileMenu"};
var editMenu = {type: "QMenu", objectName: "editMenu"};
var contactTable = {type: "QTableWidget", objectName: "contactTable", window: mainWindow};
var contactCountLabel = {type: "QLabel", objectName: "contactCountLabel", window: mainWindow};

var contactDialog = {type: "AddressBook::ContactDialog", objectName: "contactDialog", visible: true};
var firstNameEdit = {type: "QLineEdit", objectName: "firstNameEdit", window: contactDialog};
var lastNameEdit = {type: "QLineEdit", objectName: "lastNameEdit", window: contactDialog};
var emailEdit = {type: "QLineEdit", objectName: "emailEdit", window: contactDialog};
var phoneEdit = {type: "QLineEdit", objectName: "phoneEdit", window: contactDialog};
var okButton = {type: "QPushButton", objectName: "okButton", window: contactDialog};
var cancelButton = {type: "QPushButton", objectName: "cancelButton", window: contactDialog};
