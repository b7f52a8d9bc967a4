# bash completion for quorvane-convert                                      -*- shell-script -*-
# Options (as --help lists them), the conversions' labels after -c (as --list lists them), the scopes
# after -s, folders after -o, any file after --files-from, the formats after --extension, and
# workbooks (*.xl*, *.ods, *.ots) or folders as operands. Both lists come
# from the program being completed, so they are always its own. Labels are completed as file names
# are, so readline quotes them as needed: -c Inch<Tab> gives -c Inch\ To\ ..., and -c "inch<Tab>
# completes inside the quote.

# The catalogue's labels, one a line. A line of --list is the index, the label and the factor, which
# begins with a word "x" or "-".
_quorvane_convert_labels()
{
    local words word label
    "$1" --list 2>/dev/null | while read -r -a words; do
        label=
        for word in "${words[@]:1}"; do
            [[ $word == x || $word == - ]] && break
            label+=${label:+ }$word
        done
        printf '%s\n' "$label"
    done
}

_quorvane_convert()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -c | --conversion)
            # What was typed of the label: without its opening quote, or without backslashes. Any
            # letter case matches, as the program accepts it.
            local typed=${cur#[\"\']} label
            [[ $cur == [\"\']* ]] || typed=${cur//\\/}
            while IFS= read -r label; do
                [[ ${label,,} == "${typed,,}"* ]] && COMPREPLY+=("$label")
            done < <(_quorvane_convert_labels "$1")
            compopt -o filenames
            return
            ;;
        -s | --scope)
            COMPREPLY=($(compgen -W 'workbook active-sheet' -- "$cur"))
            return
            ;;
        -o | --output-dir)
            _filedir -d
            return
            ;;
        --files-from)
            _filedir
            return
            ;;
        --extension)
            # One pattern at a time, a list going on after its last comma; no compgen -W, which
            # would expand xl* against the folder's files.
            local typed=${cur##*,} pattern
            for pattern in 'xl*' xlsx xlsm xlsb xls ods ots; do
                [[ $pattern == "$typed"* ]] && COMPREPLY+=("${cur%"$typed"}$pattern")
            done
            compopt -o nospace
            return
            ;;
        -j | --jobs)
            return
            ;;
        --undo)
            # --undo=RUN: the runs of the history, as --history lists them (--undo alone takes none).
            $split && COMPREPLY=($(compgen -W '$("$1" --history 2>/dev/null | awk "/^[0-9]/ { print \$1 }")' \
                -- "$cur"))
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    _filedir '@(xl*|ods|ots)'
} &&
    complete -F _quorvane_convert quorvane-convert
