# Makes a delay-load import library: the DLL is loaded when one of its functions is first called,
# not when the program starts. -DNM=.. -DDLLTOOL=.. -DIMPLIB=<the ordinary import library>
# -DDLL=<its DLL name> -DOUT=<the library to write>
execute_process(COMMAND ${NM} ${IMPLIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot list ${IMPLIB}")
endif()
string(REGEX MATCHALL " I __imp_[A-Za-z0-9_@?$]+" imports "${symbols}")
list(TRANSFORM imports REPLACE "^ I __imp_" "")
list(REMOVE_DUPLICATES imports)
list(JOIN imports "\n" names)
set(def "LIBRARY ${DLL}\nEXPORTS\n${names}\n")
file(WRITE ${OUT}.def "${def}")
execute_process(COMMAND ${DLLTOOL} --input-def ${OUT}.def --output-delaylib ${OUT} --dllname ${DLL}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot make ${OUT}")
endif()
