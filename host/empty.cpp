// Keeps a host piece without sources a valid library.
