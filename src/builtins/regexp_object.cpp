// regexp_object.cpp - (being written)
