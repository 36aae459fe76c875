# The package defines no generic of its own: the classes provide methods
# for the existing generics of the methods package (show, validity).
NULL
