#' Objects exported from other packages
#'
#' These objects are imported from other packages. Follow the links below
#' to see their documentation.
#'
#' \describe{
#'   \item{generics}{\code{\link[generics]{augment}}, \code{\link[generics]{glance}},
#'   \code{\link[generics]{tidy}}}
#' }
#'
#' @importFrom generics tidy glance augment
#' @export tidy glance augment
#' @name reexports
#' @keywords internal
NULL
