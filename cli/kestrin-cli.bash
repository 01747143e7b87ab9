# bash completion for kestrin-cli: verbs, draw's display modes, options and their values,
# and file names of the kind each place takes (coefficient files *.txt, waves *.wav,
# pictures *.png, *.svg, *.pdf), with folders to walk into. Needs the bash-completion
# package, which loads this file when kestrin-cli is first completed.

# The verbs, in the order of the usage line.
_kestrin_cli_verbs="response stages filter info draw"

# Offers the files of one kind: coeff, wave or picture.
_kestrin_cli_files() {
    case $1 in
        coeff) _filedir txt ;;
        wave) _filedir wav ;;
        picture) _filedir '@(png|svg|pdf)' ;;
    esac
}

_kestrin_cli() {
    local cur prev words cword
    _init_completion || return

    if ((cword == 1)); then
        mapfile -t COMPREPLY < <(compgen -W "$_kestrin_cli_verbs --help -h --version" -- "$cur")
        return
    fi

    local verb=${words[1]}
    # The positional arguments before the word being completed.
    local -a positional=()
    local i
    for ((i = 2; i < cword; i++)); do
        case $verb,${words[i]} in
            draw,-o | draw,--coeff | draw,--wave | draw,--fs | draw,--gain-range | \
                draw,--gain-offset | draw,--size)
                ((i++))
                ;;
            draw,-*) ;;
            *) positional+=("${words[i]}") ;;
        esac
    done

    case $verb in
        response | stages)
            ((${#positional[@]} == 0)) && _kestrin_cli_files coeff
            ;;
        filter)
            case ${#positional[@]} in
                0) _kestrin_cli_files coeff ;;
                1 | 2) _kestrin_cli_files wave ;;
            esac
            ;;
        info)
            ((${#positional[@]} == 0)) && _kestrin_cli_files wave
            ;;
        draw)
            case $prev in
                -o)
                    _kestrin_cli_files picture
                    return
                    ;;
                --coeff)
                    _kestrin_cli_files coeff
                    return
                    ;;
                --wave)
                    _kestrin_cli_files wave
                    return
                    ;;
                --fs)
                    mapfile -t COMPREPLY < <(compgen -W "8000 11025 22050 44100 48000" -- "$cur")
                    return
                    ;;
                --size)
                    mapfile -t COMPREPLY < <(compgen -W "720x560 3960x3920" -- "$cur")
                    return
                    ;;
                --gain-range | --gain-offset)
                    # A number in dB: nothing to offer.
                    return
                    ;;
            esac
            if ((${#positional[@]} == 0)); then
                mapfile -t COMPREPLY < <(compgen -W "response coefficients waves" -- "$cur")
                return
            fi
            # Each option once: offer those not given yet.
            local -a options=()
            local option
            for option in -o --coeff --wave --fs --gain-range --gain-offset --size --page; do
                local given=
                for ((i = 2; i < cword; i++)); do
                    [[ ${words[i]} == "$option" ]] && given=1
                done
                [[ $given ]] || options+=("$option")
            done
            mapfile -t COMPREPLY < <(compgen -W "${options[*]}" -- "$cur")
            ;;
    esac
} && complete -F _kestrin_cli kestrin-cli
